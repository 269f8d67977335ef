/*
 * Exercises the kqctl command-line tool end to end: CSV and aligned-text rendering of tables,
 * display-width counting for Chinese text, the program's instance lock shutting out write
 * commands, how the data home is chosen, and exit codes and streams of the built binary. Commands
 * run either through the Home fixture's Run and RunIn or through RunBinary, which starts the real
 * executable with QProcess. Each way yields a RunResult with an exit code, stdout and stderr. One
 * test changes environment variables and the current directory, and puts them back before it
 * returns.
 */
#include "Fixture.h"
#include "Output.h"
#include "Progress.h"

#include <QProcess>

using kqctl::test::Home;
using kqctl::test::RunResult;

TEST(KqctlOutput, CsvQuotesOnlyWhatNeedsIt)
{
    kqctl::Table t;
    // The second string of a column is the heading that is printed, so the first CSV line expected
    // is "甲".
    t.columns = {{QStringLiteral("a"), QStringLiteral("甲")}};
    // Each case pairs a cell's text with its expected CSV field. A comma, a quote, a newline or a
    // leading space forces quoting, and inner quotes are doubled. Plain Chinese text and the empty
    // string stay bare.
    const struct
    {
        const char16_t *text;
        const char16_t *field;
    } cases[] = {{u"张三", u"张三"},
                 {u"a,b", u"\"a,b\""},
                 {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
                 {u"two\nlines", u"\"two\nlines\""},
                 {u" lead", u"\" lead\""},
                 {u"", u""}};
    for (const auto &c : cases)
        t.rows.append({kqctl::Cell::Text(QString::fromUtf16(c.text))});
    const QByteArray csv = kqctl::RenderCsv(t);
    // The output opens with the UTF-8 byte order mark, and every record, the heading included,
    // ends in CRLF.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    QString want = QStringLiteral("甲\r\n");
    for (const auto &c : cases)
        want += QString::fromUtf16(c.field) + QStringLiteral("\r\n");
    // mid(3) skips the three mark bytes before the text is compared.
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)), want);
}

TEST(KqctlOutput, TableColumnsLineUpWithChineseText)
{
    // Wide characters count two columns: "张三" is 2+2 = 4 and "a张" is 1+2 = 3.
    EXPECT_EQ(kqctl::DisplayWidth(QStringLiteral("张三")), 4);
    EXPECT_EQ(kqctl::DisplayWidth(QStringLiteral("a张")), 3);
    // A character beyond the first plane is one, wide or not; a surrogate
    // left alone counts as one narrow character.
    EXPECT_EQ(kqctl::DisplayWidth(QStringLiteral("\U00020000x")), 3);
    EXPECT_EQ(kqctl::DisplayWidth(QStringLiteral("\U0001F600")), 1);
    // A lone high surrogate counts as one narrow character, so 1 + 2 for "张" = 3. The next line
    // checks the same for a trailing low surrogate.
    EXPECT_EQ(kqctl::DisplayWidth(QString(QChar(0xD840)) + QStringLiteral("张")), 3);
    EXPECT_EQ(kqctl::DisplayWidth(QStringLiteral("张") + QChar(0xDC00)), 3);
    kqctl::Table t;
    t.columns = {{QStringLiteral("name"), QStringLiteral("姓名")},
                 {QStringLiteral("n"), QStringLiteral("数")}};
    t.rows.append({kqctl::Cell::Text(QStringLiteral("欧阳修文")), kqctl::Cell::Int(7)});
    t.rows.append({kqctl::Cell::Text(QStringLiteral("Li\tLei")), kqctl::Cell::Int(12)});
    // SkipEmptyParts drops the empty piece after the final newline, leaving the heading and two
    // rows.
    const QStringList lines = QString::fromUtf8(kqctl::RenderText(t)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Every line has the same display width, and a tab cannot break it.
    EXPECT_EQ(kqctl::DisplayWidth(lines[1]), kqctl::DisplayWidth(lines[2]));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("12")));
    // Numbers are right-aligned: 7 gets a leading space to match the two-digit 12.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" 7")));
    EXPECT_FALSE(lines[2].contains(u'\t'));
}

TEST(KqctlHome, TheProgramsLockKeepsTheWritersOut)
{
    Home home;
    // Real import files are written so that each import has something to read; a refusal therefore
    // comes from the lock, not from missing input.
    QFile csv(QDir(home.dir.path()).filePath(QStringLiteral("staff.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("张三,,,,,,,2003-9-1,1001,,,0\n");
    csv.close();
    QFile punches(QDir(home.dir.path()).filePath(QStringLiteral("punches.csv")));
    ASSERT_TRUE(punches.open(QIODevice::WriteOnly));
    punches.write("1001,2023-3-10,8:00\n");
    punches.close();
    // The running program holds this lock for as long as it is open.
    kq::InstanceLock program(home.dir.path());
    ASSERT_EQ(program.Take(), kq::InstanceLock::Outcome::Taken);
    const QStringList writers[] = {
        {QStringLiteral("staff"), QStringLiteral("import"), csv.fileName()},
        {QStringLiteral("punch"), QStringLiteral("import"), punches.fileName()},
        {QStringLiteral("staff"), QStringLiteral("delete"), QStringLiteral("1001")},
        {QStringLiteral("compact")},
    };
    // Every writing command must stop with kExitLocked and name the lock file in its error.
    for (const QStringList &args : writers) {
        const RunResult r = home.Run(args);
        EXPECT_EQ(r.code, kqctl::kExitLocked) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.Err().contains(QStringLiteral("kq.lock"))) << r.err.toStdString();
    }
    // The staff file still ends at record 1, so neither the import nor the delete wrote to it.
    EXPECT_EQ(home.staff.LastRecordNo(), 1);
}

TEST(KqctlHome, AnUndefinedSystemIsReportedNotCreated)
{
    kq::test::TempDir dir;
    const RunResult r =
        Home::RunIn({QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--home"), dir.path()});
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("系统尚未定义")));
    EXPECT_FALSE(dir.exists(QStringLiteral("SYS_KQ.DAT")));

    // A home built with 0 is expected to fail on the cutoff-day message instead.
    Home noCutoff(0);
    const RunResult month = noCutoff.Run({QStringLiteral("summary"), QStringLiteral("3")});
    EXPECT_EQ(month.code, kqctl::kExitError);
    EXPECT_TRUE(QString::fromUtf8(month.err).contains(QStringLiteral("考勤截止日未定义")));
}

namespace {
// Runs the binary whose path the build supplies as KQCTL_BINARY and waits up to 60 s for it to
// finish.
RunResult RunBinary(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(KQCTL_BINARY), arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    RunResult r;
    // A crash or kill gives -1, which matches none of the expected exit codes.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
} // namespace

TEST(KqctlBinary, ExitCodesAndStreams)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    struct Case
    {
        QStringList args;
        int code;
        bool out;
    };
    // Each case gives the arguments, the exit code and whether stdout must be non-empty.
    const Case cases[] = {
        {{QStringLiteral("decode"), QStringLiteral("86")}, kqctl::kExitOk, true},
        {{QStringLiteral("--help")}, kqctl::kExitOk, true},
        {{QStringLiteral("frobnicate")}, kqctl::kExitUsage, false},
        {{QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--home"), home.dir.path()},
         kqctl::kExitOk,
         true},
        {{QStringLiteral("month"), QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("--home"),
          home.dir.path()},
         kqctl::kExitError,
         false},
        {{QStringLiteral("check"), QStringLiteral("--home"), home.dir.path()}, kqctl::kExitOk, true},
        {{QStringLiteral("demo")}, kqctl::kExitUsage, false},
        {{QStringLiteral("punch"), QStringLiteral("import"), QStringLiteral("/nonexistent/p.csv"),
          QStringLiteral("--home"), home.dir.path()},
         kqctl::kExitError,
         false},
        {{QStringLiteral("staff"), QStringLiteral("delete"), QStringLiteral("9999"), QStringLiteral("--home"),
          home.dir.path()},
         kqctl::kExitFindings,
         true},
    };
    for (const Case &c : cases) {
        const RunResult r = RunBinary(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(!r.out.isEmpty(), c.out) << c.args.join(u' ').toStdString();
        // A failure with nothing on stdout must print exactly one line on stderr, prefixed "kqctl:
        // ".
        if (c.code != kqctl::kExitOk && !c.out) {
            EXPECT_TRUE(r.err.startsWith("kqctl: ")) << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1);
        }
    }
    const RunResult decoded = RunBinary({QStringLiteral("decode"), QStringLiteral("768")});
    EXPECT_TRUE(QString::fromUtf8(decoded.out).contains(QStringLiteral("上午缺勤/下午缺勤")));
}

TEST(KqctlProgress, OnlyLongImportsOnATerminalShowProgress)
{
    const struct
    {
        bool terminal;
        qint64 total;
        bool shown;
    } cases[] = {{true, 20000, true}, {false, 20000, false}, {true, kqctl::kProgressThreshold, false}};
    for (const auto &c : cases) {
        QBuffer err;
        err.open(QIODevice::WriteOnly);
        kqctl::ToolIo io;
        io.err = &err;
        io.errIsTerminal = c.terminal;
        {
            kqctl::Progress progress(io, QStringLiteral("导入打卡"), c.total);
            for (qint64 i = 1; i <= c.total; ++i)
                progress.Step(i);
        }
        EXPECT_EQ(!err.data().isEmpty(), c.shown) << c.total;
        if (c.shown) {
            // One line, redrawn a hundred times or so, and ended once.
            EXPECT_EQ(err.data().count('\n'), 1);
            EXPECT_LE(err.data().count('\r'), 102);
            EXPECT_TRUE(
                QString::fromUtf8(err.data()).endsWith(QStringLiteral("导入打卡 20000/20000 行（100%）\n")));
        }
    }
}

TEST(KqctlHome, WithoutTheOptionTheProgramsOwnRuleHolds)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    kq::test::TempDir xdg;
    // XDG_DATA_HOME is saved and pointed at a fresh directory so that the user's data location is
    // known to the test.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", xdg.path().toUtf8());

    // With no --home, KQ_HOME alone selects the data home.
    qputenv("KQ_HOME", home.dir.path().toUtf8());
    const RunResult fromVariable = Home::RunIn({QStringLiteral("staff"), QStringLiteral("list")});
    EXPECT_EQ(fromVariable.code, kqctl::kExitOk) << fromVariable.err.toStdString();
    EXPECT_TRUE(fromVariable.Out().contains(QStringLiteral("张三")));

    // Neither: the user's data location, never the current directory.
    qunsetenv("KQ_HOME");
    const QString cwd = QDir::currentPath();
    // The current directory is made the valid home, to show that it is not used as a fallback.
    QDir::setCurrent(home.dir.path());
    const RunResult fromDataDir = Home::RunIn({QStringLiteral("staff"), QStringLiteral("list")});
    QDir::setCurrent(cwd);
    EXPECT_EQ(fromDataDir.code, kqctl::kExitError);
    // The error must name the kq folder under XDG_DATA_HOME, which holds no system.
    EXPECT_TRUE(fromDataDir.Err().contains(QDir(xdg.path()).filePath(QStringLiteral("kq"))))
        << fromDataDir.err.toStdString();

    // Restores XDG_DATA_HOME, or removes it if it was unset or empty before.
    if (savedXdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}
