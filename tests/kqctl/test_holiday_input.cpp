// The tool's holiday import and reports against calendars that are not
// plain files of a plain size.
#include "Fixture.h"

#include "core/records/Holidays.h"

#include <QFileInfo>

#include <sys/stat.h>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// 136 bytes a line: a name of 40 Chinese characters.
QByteArray LongLines(const QDate &first, int count)
{
    // Forty copies of one CJK character, three UTF-8 bytes each: 120 bytes. Add "1950-01-01", "
    // off " and the newline and the line is 10 + 5 + 120 + 1 = 136 bytes.
    const QByteArray name = QString(40, QChar(0x5047)).toUtf8();
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += kq::HolidayDateText(first.addDays(i)).toUtf8() + " off " + name + '\n';
    return bytes;
}

// Requires the error exit code and a standard error of exactly one line. That line starts with
// "kqctl: " and contains the expected words.
void ExpectOneLineRefusal(const RunResult &r, const QString &says)
{
    EXPECT_EQ(r.code, kqctl::kExitError) << r.Err().toStdString();
    EXPECT_TRUE(r.Err().startsWith(QStringLiteral("kqctl: "))) << r.Err().toStdString();
    EXPECT_EQ(r.Err().count(u'\n'), 1) << r.Err().toStdString();
    EXPECT_TRUE(r.Err().contains(says)) << r.Err().toStdString();
}

} // namespace

TEST(KqctlHolidayInput, AnImportReadsOnlyARegularFile)
{
    Home home;
    const QString fifo = home.dir.file(QStringLiteral("fifo"));
    // A FIFO with no writer would make a plain read wait forever. The import must refuse it by its
    // file type rather than by reading it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        QString path;
        const char16_t *says;
    };
    // /dev/zero is a character device that never ends. Both it and the FIFO must get the same
    // refusal text.
    for (const Case &c : {Case{QStringLiteral("/dev/zero"), u"不是普通文件"}, Case{fifo, u"不是普通文件"}}) {
        const RunResult r = home.Run({QStringLiteral("holidays"), QStringLiteral("import"), c.path});
        ExpectOneLineRefusal(r, QString::fromUtf16(c.says));
        // A refused import must not create the calendar file.
        EXPECT_FALSE(QFileInfo::exists(kq::HolidayCalendarPath(home.dataDir)));
    }
}

TEST(KqctlHolidayInput, AnImportThatWouldOutgrowTheReaderIsRefused)
{
    Home home;
    // 20,000 lines of 136 bytes give an existing calendar of 2,720,000 bytes. The import file is
    // the same size again, in dates of the year 2100 onward.
    const QByteArray before = LongLines(QDate(1950, 1, 1), 20000);
    home.dir.write(QStringLiteral("DATA/KQ_JJR.TXT"), before);
    const QString file = home.WriteFile(QStringLiteral("more.txt"), LongLines(QDate(2100, 1, 1), 20000));

    RunResult r = home.Run({QStringLiteral("holidays"), QStringLiteral("import"), file});
    ExpectOneLineRefusal(r, QStringLiteral("超过"));
    // The oversized import leaves the existing calendar untouched byte for byte.
    EXPECT_EQ(kqctl::test::ReadAll(kq::HolidayCalendarPath(home.dataDir)), before);
    r = home.Run({QStringLiteral("holidays"), QStringLiteral("list"), QStringLiteral("--format=json")});
    // The calendar that was already there must still load, which shows the refusal was about the
    // combined size.
    ASSERT_EQ(r.code, kqctl::kExitOk) << r.Err().toStdString();
}

// The calendar path is replaced by a symlink to /dev/zero or by a FIFO. Every report and every
// holiday command, including add, must refuse at once and name KQ_JJR.TXT.
TEST(KqctlHolidayInput, ACalendarThatIsNoPlainFileStopsTheReportsAtOnce)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> plant;
    };
    const Case cases[] = {
        {"a link to /dev/zero",
         [](const QString &p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); }},
        {"a FIFO", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cutoff 31 makes the month the calendar month, so month 3 covers the whole of March.
        Home home(31);
        home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
        c.plant(kq::HolidayCalendarPath(home.dataDir));
        for (const QStringList &command :
             {QStringList{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3")},
              QStringList{QStringLiteral("summary"), QStringLiteral("3")},
              QStringList{QStringLiteral("holidays"), QStringLiteral("list")},
              QStringList{QStringLiteral("holidays"), QStringLiteral("add"), QStringLiteral("2025-10-01"),
                          QStringLiteral("off")}}) {
            const RunResult r = home.Run(command);
            ExpectOneLineRefusal(r, QStringLiteral("KQ_JJR.TXT"));
            // Nothing may reach standard output before the refusal.
            EXPECT_TRUE(r.out.isEmpty()) << command.join(u' ').toStdString();
        }
    }
}
