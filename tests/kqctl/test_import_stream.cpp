// Imports hold neither the rows of their file nor their reports in memory:
// the file is read twice and the reports wait in a temporary file.
#include "Fixture.h"
#include "ImportStream.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

using kqctl::Cell;
using kqctl::ImportInput;
using kqctl::ImportReport;
using kqctl::RowReport;
using kqctl::test::Home;
using kqctl::test::ReadAll;
using kqctl::test::RunResult;

namespace {

// Rows of every kind a report meets: wide characters, control characters,
// texts that look like formulas, a missing punch, long and empty texts.
std::vector<RowReport> SampleRows()
{
    return {
        {2, QStringLiteral("ok"), QStringLiteral("1001"), QStringLiteral("2023-3-10 7:55 上午上班"),
         QStringLiteral("2023年3月第 13 天")},
        {3, QStringLiteral("unknown_staff"), QStringLiteral("=1+2"), QString(),
         QStringLiteral("没有这个职工工号")},
        {4, QStringLiteral("duplicate"), QStringLiteral("张三丰"), QStringLiteral("x\ty"),
         QStringLiteral("a,\"b\"\nc")},
        {10000, QStringLiteral("outside_window"), QString(), QStringLiteral("-3"),
         QStringLiteral(" 两端空格 ")},
        {12, QStringLiteral("ok"), QStringLiteral("1002"), QStringLiteral("2023-3-10 17:55"), QString()},
    };
}

// The report as it was rendered whole: every row in CSV and JSON, the rows
// not taken and the summary in a table.
QByteArray WholeReport(kqctl::Format format, const ImportReport &shape, const std::vector<RowReport> &rows,
                       const QString &okStatus, const QString &summary, QJsonObject json)
{
    kqctl::Table table{shape.Columns(), {}};
    kqctl::Table refused{shape.Columns(), {}};
    for (const RowReport &r : rows) {
        table.rows.append(shape.Cells(r));
        if (r.status != okStatus)
            refused.rows.append(shape.Cells(r));
    }
    json.insert(QStringLiteral("file"), QStringLiteral("/tmp/x.csv"));
    json.insert(QStringLiteral("rows"), kqctl::RowsToJson(table));
    switch (format) {
    case kqctl::Format::Table:
        return refused.rows.isEmpty() ? (summary + u'\n').toUtf8()
                                      : kqctl::RenderText(refused, {}, {summary});
    case kqctl::Format::Csv:
        return kqctl::RenderCsv(table);
    case kqctl::Format::Json:
        return kqctl::RenderJson(json);
    case kqctl::Format::Xlsx:
        break;
    }
    return {};
}

} // namespace

TEST(KqctlImportReport, StreamedReportsAreTheBytesOfTheWholeTable)
{
    const QString summary = QStringLiteral("导入 5 行：登记 2");
    const QJsonObject counts{
        {QStringLiteral("recorded"), 2}, {QStringLiteral("duplicate"), 1}, {QStringLiteral("refused"), 2}};
    const std::vector<RowReport> all = SampleRows();
    const std::vector<RowReport> allTaken = {all[0], all[4]};
    for (const kqctl::Format format : {kqctl::Format::Table, kqctl::Format::Csv, kqctl::Format::Json}) {
        for (const bool withDetail : {true, false}) {
            for (const std::vector<RowReport> &rows : {all, allTaken, std::vector<RowReport>{}}) {
                ImportReport report(format, withDetail, QStringLiteral("ok"));
                ASSERT_FALSE(report.Open().has_value());
                for (const RowReport &r : rows)
                    ASSERT_TRUE(report.Add(r));
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                kqctl::ToolIo io;
                io.out = &out;
                ASSERT_FALSE(report.Emit(io, QStringLiteral("/tmp/x.csv"), summary, counts).has_value());
                const QByteArray want =
                    WholeReport(format, report, rows, QStringLiteral("ok"), summary, counts);
                EXPECT_EQ(out.data().toStdString(), want.toStdString())
                    << "format " << int(format) << " detail " << withDetail << " rows " << rows.size();
                EXPECT_EQ(report.Rows(), qint64(rows.size()));
            }
        }
    }
}

TEST(KqctlImportInput, TheSecondReadingGivesTheRowsOfTheFirst)
{
    Home home;
    const QString path =
        home.WriteFile(QStringLiteral("p.csv"),
                       "\xEF\xBB\xBF"
                       "staff_number , date,time\r\n1001,2023-3-10,8:00\r\n\r\n\"10\n01\",2023-3-10,9:00\n");
    ImportInput input(path, {QStringLiteral("职工工号"), QStringLiteral("日期"), QStringLiteral("时间")},
                      {QStringLiteral("staff_number"), QStringLiteral("date"), QStringLiteral("time")});
    ASSERT_FALSE(input.Check().has_value());
    EXPECT_EQ(input.Rows(), 2);
    ASSERT_FALSE(input.Rewind().has_value());
    kq::CsvRow row;
    ASSERT_TRUE(input.Next(row));
    EXPECT_EQ(row.line, 2);
    EXPECT_EQ(row.fields[0], QStringLiteral("1001"));
    ASSERT_TRUE(input.Next(row));
    EXPECT_EQ(row.line, 4);
    EXPECT_EQ(row.fields[0], QStringLiteral("10\n01"));
    EXPECT_FALSE(input.Next(row));
    EXPECT_FALSE(input.Finish().has_value());
}

// A file changed between the check and the writing stops the writing at the
// first row that no longer reads as it did.
TEST(KqctlImportInput, AFileChangedBetweenTheReadingsIsReported)
{
    const struct
    {
        QByteArray second;
        qint64 rowsGiven;
    } cases[] = {
        {"a,b\n1,2\n3\n", 1},        // a row that would not have passed
        {"a,b\n1,2\n3,4\n5,6\n", 2}, // more rows than were checked
        {"a,b\n", 0},                // fewer
        {"a,b\n1,\"2\n", 0},         // no longer CSV
    };
    for (const auto &c : cases) {
        Home home;
        const QString path = home.WriteFile(QStringLiteral("f.csv"), "a,b\n1,2\n3,4\n");
        ImportInput input(path, {QStringLiteral("a"), QStringLiteral("b")}, {});
        ASSERT_FALSE(input.Check().has_value());
        home.WriteFile(QStringLiteral("f.csv"), c.second);
        ASSERT_FALSE(input.Rewind().has_value());
        kq::CsvRow row;
        qint64 given = 0;
        while (input.Next(row))
            ++given;
        EXPECT_EQ(given, c.rowsGiven) << c.second.toStdString();
        ASSERT_TRUE(input.Finish().has_value()) << c.second.toStdString();
        EXPECT_TRUE(input.Finish()->message.contains(QStringLiteral("改动")));
    }
}

// Inputs that never end, or whose line never ends, stop at the line limit
// with the line named; a line over the limit anywhere in the file stops the
// import before anything is written.
TEST(KqctlImportInput, LinesOverTheLimitStopTheImportWithTheirLine)
{
    const QByteArray good = "1001,2023-3-10,8:00\n";
    const QByteArray endless = QByteArray(kq::kMaxCsvRecordBytes + 1, '7'); // no line end at all
    const QByteArray over = "1001,2023-3-10," + QByteArray(kq::kMaxCsvRecordBytes, '8') + "\n";
    const struct
    {
        QByteArray bytes;
        const char *where;
    } cases[] = {
        {endless, ":1: "},
        {good + good + over + good, ":3: "},
        {good + "\"" + QByteArray(kq::kMaxCsvRecordBytes / 2, '\n') +
             QByteArray(kq::kMaxCsvRecordBytes / 2, 'x'),
         ":2: "}, // a quote left open gathers lines up to the limit
    };
    for (const auto &c : cases) {
        Home home;
        const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
        const QString path = home.WriteFile(QStringLiteral("p.csv"), c.bytes);
        const QByteArray before = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
        const RunResult r = home.Run({QStringLiteral("punch"), QStringLiteral("import"), path});
        EXPECT_EQ(r.code, kqctl::kExitError);
        EXPECT_TRUE(
            r.Err().contains(path + QString::fromLatin1(c.where) + QStringLiteral("一行超过 65536 字节")))
            << r.err.toStdString();
        EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), before);
        EXPECT_EQ(home.attendance.Read(n).StatusWord(13, 3), 0);
    }
}

namespace {
struct ProcessResult
{
    int code = -1;
    QByteArray err;
};

// Runs the built tool; its output goes to `outFile` when given (a large
// report would otherwise fill the test's memory), its input comes from
// `input` or `inFile`.
ProcessResult RunTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                      const QString &inFile = {}, const QString &outFile = {})
{
    QProcess p;
    if (!inFile.isEmpty())
        p.setStandardInputFile(inFile);
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForStarted(60000));
    if (inFile.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    // A guard against a hang, not a measure of speed.
    EXPECT_TRUE(p.waitForFinished(600000)) << "still running";
    ProcessResult r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
}

[[maybe_unused]] QString PunchCsv(int number, const QDate &date, const char *time)
{
    return QStringLiteral("%1,%2,%3\n")
        .arg(number)
        .arg(date.toString(QStringLiteral("yyyy-M-d")), QLatin1String(time));
}
} // namespace

// What cannot be read twice (standard input, a pipe) is kept in a temporary
// file during the check; the rows are written from there.
TEST(KqctlImportProcess, StandardInputIsImportedThroughATemporaryCopy)
{
    Home home;
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QByteArray csv =
        "职工工号,日期,时间\n1001,2023-3-10,7:55\n9999,2023-3-10,7:55\n1001,2023-3-10,17:55\n";
    const QString out = QDir(home.dir.path()).filePath(QStringLiteral("report.json"));
    const ProcessResult r =
        RunTool(QStringLiteral(KQCTL_BINARY),
                {QStringLiteral("punch"), QStringLiteral("import"), QStringLiteral("/dev/stdin"),
                 QStringLiteral("--today"), QStringLiteral("2023-3-10"), QStringLiteral("--home"),
                 home.dir.path(), QStringLiteral("--format=json")},
                csv, {}, out);
    EXPECT_EQ(r.code, kqctl::kExitFindings) << r.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(ReadAll(out)).object();
    EXPECT_EQ(report.value(QStringLiteral("recorded")).toInt(), 2);
    EXPECT_EQ(report.value(QStringLiteral("refused")).toInt(), 1);
    const QJsonArray rows = report.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("line")).toInt(), 3);
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("unknown_staff"));
    kq::AttendanceFile attendance(home.dataDir);
    ASSERT_TRUE(attendance.OpenReadOnly().ok());
    EXPECT_EQ(attendance.Read(n).StatusWordFor(13, 3, 2023), 1 | 64);

    // A bad row late in the input leaves nothing written.
    const QByteArray before = ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    const ProcessResult bad = RunTool(
        QStringLiteral(KQCTL_BINARY),
        {QStringLiteral("punch"), QStringLiteral("import"), QStringLiteral("/dev/stdin"),
         QStringLiteral("--today"), QStringLiteral("2023-3-10"), QStringLiteral("--home"), home.dir.path()},
        "1001,2023-3-9,7:55\n1001,2023-3-9,7:6x\n");
    EXPECT_EQ(bad.code, kqctl::kExitError);
    EXPECT_TRUE(QString::fromUtf8(bad.err).contains(QStringLiteral("/dev/stdin:2: 时间无效")))
        << bad.err.toStdString();
    EXPECT_EQ(ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), before);
}

// /dev/zero as the input, named or on standard input, ends at the line
// limit with the bad-input exit code instead of hanging or being killed.
TEST(KqctlImportProcess, ZerosWithoutEndStopAtTheLineLimit)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QByteArray before = ReadAll(kq::StaffFile::PathIn(home.dataDir));
    for (const char *command : {"punch", "staff"}) {
        for (const bool onStdin : {false, true}) {
            const QString path = onStdin ? QStringLiteral("/dev/stdin") : QStringLiteral("/dev/zero");
            const ProcessResult r = RunTool(QStringLiteral(KQCTL_BINARY),
                                            {QString::fromLatin1(command), QStringLiteral("import"), path,
                                             QStringLiteral("--home"), home.dir.path()},
                                            {}, onStdin ? QStringLiteral("/dev/zero") : QString());
            EXPECT_EQ(r.code, kqctl::kExitError) << command << ' ' << r.err.toStdString();
            EXPECT_TRUE(QString::fromUtf8(r.err).contains(path + QStringLiteral(":1: 一行超过")))
                << command << ' ' << r.err.toStdString();
        }
    }
    EXPECT_EQ(ReadAll(kq::StaffFile::PathIn(home.dataDir)), before);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under an address-space limit that the rows of the file (or their reports)
// would exceed if they were held, a large import still runs to its end and
// gives every row's result. The sanitizers reserve far more address space
// than any such limit, so their builds leave this out.
TEST(KqctlImportProcess, LargeInputsRunWithinAMemoryLimit)
{
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit (util-linux) is not installed";
    // The tool itself needs some 60 MB of address space; holding 200,000
    // staff rows took more than 200 MB, 100,000 punch rows and their reports
    // some 300 MB.
    const QString limit = QStringLiteral("--as=%1").arg(128 * 1024 * 1024);

    Home home;
    for (const int number : {1001, 1002})
        home.Add(QString::number(number), QStringLiteral("职工"), QStringLiteral("办公室"));

    // The check of a file whose last row is bad reads all of it first.
    {
        QString staff;
        constexpr int kStaffRows = 200000;
        const QString staffPath = QDir(home.dir.path()).filePath(QStringLiteral("staff.csv"));
        QFile f(staffPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < kStaffRows; ++i)
            f.write(QStringLiteral("职工,,,,,,,2010-5-1,M%1,,,0\n").arg(i).toUtf8());
        f.write("缺列,2010-5-1\n");
        f.close();
        const ProcessResult r = RunTool(prlimit, {limit, QStringLiteral("--"), QStringLiteral(KQCTL_BINARY),
                                                  QStringLiteral("staff"), QStringLiteral("import"),
                                                  staffPath, QStringLiteral("--home"), home.dir.path()});
        EXPECT_EQ(r.code, kqctl::kExitError) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral(":%1: 应有 12 列").arg(kStaffRows + 1)))
            << r.err.toStdString();
    }

    // Every thousandth row a real punch on a day of its own, the rest for
    // nobody: all are written or refused and all reported, in order.
    constexpr int kRows = 100000;
    const QString punches = QDir(home.dir.path()).filePath(QStringLiteral("punches.csv"));
    {
        QFile f(punches);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QString chunk;
        for (int i = 0; i < kRows; ++i) {
            chunk += i % 1000 == 0
                         ? PunchCsv(1001 + (i / 1000) % 2, QDate(2022, 11, 26).addDays(i / 1000), "7:55")
                         : PunchCsv(5000 + i, QDate(2023, 3, 1), "7:55");
            if (chunk.size() > 60000) {
                f.write(chunk.toUtf8());
                chunk.clear();
            }
        }
        f.write(chunk.toUtf8());
    }
    const QString out = QDir(home.dir.path()).filePath(QStringLiteral("report.csv"));
    const ProcessResult r =
        RunTool(prlimit,
                {limit, QStringLiteral("--"), QStringLiteral(KQCTL_BINARY), QStringLiteral("punch"),
                 QStringLiteral("import"), punches, QStringLiteral("--today"), QStringLiteral("2023-3-10"),
                 QStringLiteral("--home"), home.dir.path(), QStringLiteral("--format=csv")},
                {}, {}, out);
    EXPECT_EQ(r.code, kqctl::kExitFindings) << r.err.toStdString();

    QFile report(out);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readLine(), QByteArray("\xEF\xBB\xBF行,结果,职工工号,打卡,说明\r\n"));
    qint64 line = 0;
    qint64 recorded = 0;
    while (!report.atEnd()) {
        const QList<QByteArray> fields = report.readLine().split(',');
        ++line;
        ASSERT_GE(fields.size(), 2);
        ASSERT_EQ(fields[0].toLongLong(), line);
        const QByteArray want = (line - 1) % 1000 == 0 ? "ok" : "unknown_staff";
        ASSERT_EQ(fields[1], want) << "line " << line;
        recorded += fields[1] == "ok" ? 1 : 0;
    }
    EXPECT_EQ(line, kRows);
    EXPECT_EQ(recorded, kRows / 1000);

    kq::AttendanceFile attendance(home.dataDir);
    ASSERT_TRUE(attendance.OpenReadOnly().ok());
    for (int k = 0; k < kRows / 1000; ++k) {
        const kq::DayPlace place = kq::PlaceOf(QDate(2022, 11, 26).addDays(k), 25);
        EXPECT_EQ(
            attendance.Read(2 + k % 2).StatusWordFor(place.position, place.month.index, place.month.year), 1)
            << k;
    }
}
#endif
