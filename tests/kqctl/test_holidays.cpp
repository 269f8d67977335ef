/*
 * Tests kqctl's holiday commands: how add, change, delete and import rewrite the calendar file,
 * and how that file changes the month and summary reports. Each test builds its own Home. Calendar
 * gives the calendar file's path there, and CalendarBytes reads it. PerfectOctober records
 * attendance on each working day that the shipped holidays define. It builds its rest-day rule
 * directly from ShippedHolidays, so it does not depend on any calendar file being present. Import
 * and the reports must refuse bad calendar lines with their file and line, and must leave the file
 * unchanged whenever input is refused.
 */
#include "Fixture.h"

#include "core/records/Holidays.h"

#include <QJsonArray>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

QString Calendar(const Home &home)
{
    return kq::HolidayCalendarPath(home.dataDir);
}

// A missing file and an unreadable file both give empty bytes.
QByteArray CalendarBytes(const Home &home)
{
    QFile f(Calendar(home));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A member who punched all four times on every working day of October 2025
// by the shipped calendar (cutoff 31: the calendar month).
int PerfectOctober(Home &home)
{
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetYear(n, 10, 2025);
    const kq::RestDayRule rule(600, std::make_shared<const kq::HolidayCalendar>(kq::ShippedHolidays()));
    // Days the rule calls rest days are left unset. Only the other days get the status word.
    for (int day = 1; day <= 31; ++day) {
        if (!rule.IsRestDay(QDate(2025, 10, day)))
            home.SetWord(n, 10, day, 85);
    }
    return n;
}

} // namespace

TEST(KqctlHolidays, APerfectOctoberWithTheShippedCalendar)
{
    // Cutoff 31 means the October report spans October 1 to 31.
    Home home(31);
    PerfectOctober(home);
    const QStringList month = {QStringLiteral("month"),  QStringLiteral("1001"), QStringLiteral("10"),
                               QStringLiteral("--year"), QStringLiteral("2025"), QStringLiteral("--format"),
                               QStringLiteral("json")};
    const QStringList summary = {QStringLiteral("summary"),  QStringLiteral("10"),
                                 QStringLiteral("--year"),   QStringLiteral("2025"),
                                 QStringLiteral("--format"), QStringLiteral("json")};

    // The month is over: every day counts.
    const QDate today(2025, 11, 3);
    // No calendar file: the figures of the weekdays alone, as before.
    RunResult before = home.Run(month, today);
    ASSERT_EQ(before.code, 0) << before.Err().toStdString();
    QJsonObject totals = before.Json().value(QStringLiteral("totals")).toObject();
    EXPECT_EQ(totals.value(QStringLiteral("vacancy")).toInt(), 20);

    const RunResult imported = home.Run({QStringLiteral("holidays"), QStringLiteral("import"),
                                         QStringLiteral("--shipped"), QStringLiteral("--format=json")});
    ASSERT_EQ(imported.code, 0) << imported.Err().toStdString();
    // The home has no calendar yet, so every shipped entry counts as newly added.
    EXPECT_EQ(imported.Json().value(QStringLiteral("added")).toInt(), kq::ShippedHolidays().Size());

    const RunResult after = home.Run(month, today);
    ASSERT_EQ(after.code, 0) << after.Err().toStdString();
    totals = after.Json().value(QStringLiteral("totals")).toObject();
    // With the calendar loaded, the make-up Saturday is a working day and the holidays are rest
    // days. Every recorded day then counts as normal and nothing is vacant.
    EXPECT_EQ(totals.value(QStringLiteral("normal")).toInt(), 72);
    EXPECT_EQ(totals.value(QStringLiteral("vacancy")).toInt(), 0);
    EXPECT_EQ(totals.value(QStringLiteral("rate")).toDouble(), 100.0);
    const QJsonArray days = after.Json().value(QStringLiteral("days")).toArray();
    // One entry per day of October, because the cutoff is 31.
    ASSERT_EQ(days.size(), 31);
    EXPECT_TRUE(days[0].toObject().value(QStringLiteral("rest_day")).toBool());   // National Day
    EXPECT_FALSE(days[10].toObject().value(QStringLiteral("rest_day")).toBool()); // the make-up Saturday

    const RunResult sheet = home.Run(summary, today);
    ASSERT_EQ(sheet.code, 0) << sheet.Err().toStdString();
    const QJsonObject row = sheet.Json().value(QStringLiteral("rows")).toArray().at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("vacancy")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("rate")).toDouble(), 100.0);
}

TEST(KqctlHolidays, AddChangeListAndDelete)
{
    Home home;
    RunResult r = home.Run({QStringLiteral("holidays"), QStringLiteral("add"), QStringLiteral("2025-10-1"),
                            QStringLiteral("off"), QStringLiteral("国庆节")});
    ASSERT_EQ(r.code, 0) << r.Err().toStdString();
    // The date is echoed without zero padding, together with its weekday. 2025-10-1 was a
    // Wednesday.
    EXPECT_EQ(r.Out(), QStringLiteral("已加入：2025-10-1 星期三 休息 国庆节\n"));
    r = home.Run({QStringLiteral("holidays"), QStringLiteral("add"), QStringLiteral("2025-10-11"),
                  QStringLiteral("work"), QStringLiteral("国庆"), QStringLiteral("补班")});
    ASSERT_EQ(r.code, 0);
    // Adding a date that is already present changes its entry, and the reply says it was modified
    // rather than added.
    r = home.Run({QStringLiteral("holidays"), QStringLiteral("add"), QStringLiteral("2025-10-01"),
                  QStringLiteral("work")});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.Out(), QStringLiteral("已修改：2025-10-1 星期三 上班\n"));
    // The file stores zero-padded dates. The name is the trailing arguments joined by one space.
    // The changed entry keeps its place but loses its old name, because none was given.
    EXPECT_TRUE(CalendarBytes(home).endsWith("2025-10-01 work\n2025-10-11 work 国庆 补班\n"))
        << CalendarBytes(home).toStdString();

    r = home.Run({QStringLiteral("holidays"), QStringLiteral("list"), QStringLiteral("--year"),
                  QStringLiteral("2025"), QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, 0);
    const QJsonArray days = r.Json().value(QStringLiteral("days")).toArray();
    // The 2025 list holds exactly the two dates added above.
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("国庆 补班"));
    EXPECT_EQ(days[1].toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("work"));
    // 2025-10-11 is a Saturday, which is reported as weekday 6.
    EXPECT_EQ(days[1].toObject().value(QStringLiteral("weekday")).toInt(), 6);

    r = home.Run({QStringLiteral("holidays"), QStringLiteral("delete"), QStringLiteral("2025-10-11")});
    ASSERT_EQ(r.code, 0);
    r = home.Run({QStringLiteral("holidays"), QStringLiteral("delete"), QStringLiteral("2025-10-11")});
    // Deleting an absent date is a runtime error, not a usage error. The message names the date as
    // it was typed.
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_EQ(r.Err(), QStringLiteral("kqctl: 节假日文件中没有 2025-10-11\n"));
    // The leading newline shows that only the October 1 entry remains as the last whole line.
    EXPECT_TRUE(CalendarBytes(home).endsWith("\n2025-10-01 work\n"));

    // Bad input changes nothing.
    const QByteArray kept = CalendarBytes(home);
    // Each of these is rejected by argument checking: an impossible date, an unknown kind, a
    // missing kind and a delete target that is not a date. All give the usage exit code and no
    // output.
    for (const QStringList &bad :
         {QStringList{QStringLiteral("add"), QStringLiteral("2025-02-30"), QStringLiteral("off")},
          QStringList{QStringLiteral("add"), QStringLiteral("2025-10-02"), QStringLiteral("holiday")},
          QStringList{QStringLiteral("add"), QStringLiteral("2025-10-02")},
          QStringList{QStringLiteral("delete"), QStringLiteral("tomorrow")}}) {
        r = home.Run(QStringList{QStringLiteral("holidays")} + bad);
        EXPECT_EQ(r.code, kqctl::kExitUsage) << bad.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(CalendarBytes(home), kept);
}

TEST(KqctlHolidays, ImportRefusesABadFileWithItsLine)
{
    Home home;
    const QString file = home.dir.file(QStringLiteral("mine.txt"));
    home.dir.write(QStringLiteral("mine.txt"), "# ours\n2025-12-31 off 年会\n2025-12-32 off\n");
    RunResult r = home.Run({QStringLiteral("holidays"), QStringLiteral("import"), file});
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_EQ(r.Err(), QStringLiteral("kqctl: %1:3: 日期无效：“2025-12-32”（应为 年-月-日）\n").arg(file));
    // One bad line stops the whole import before anything is written, so no calendar file appears.
    EXPECT_FALSE(QFile::exists(Calendar(home)));

    home.dir.write(QStringLiteral("mine.txt"), "# ours\n2025-12-31 off 年会\n2026-1-2 off\n");
    // --year=2025 keeps only 2025 dates, so the 2026-1-2 line is skipped. One entry is added.
    r = home.Run({QStringLiteral("holidays"), QStringLiteral("import"), file, QStringLiteral("--year=2025"),
                  QStringLiteral("--format=json")});
    ASSERT_EQ(r.code, 0) << r.Err().toStdString();
    EXPECT_EQ(r.Json().value(QStringLiteral("added")).toInt(), 1);
    EXPECT_TRUE(CalendarBytes(home).endsWith("\n2025-12-31 off 年会\n"));

    // A calendar the reports cannot read stops them with its line.
    QFile broken(Calendar(home));
    // Appends a line that is not a date, so the calendar can no longer be parsed.
    ASSERT_TRUE(broken.open(QIODevice::Append));
    broken.write("oops\n");
    broken.close();
    r = home.Run({QStringLiteral("summary"), QStringLiteral("3")});
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_TRUE(r.Err().contains(QStringLiteral("KQ_JJR.TXT:")) && r.Err().contains(QStringLiteral("“oops”")))
        << r.Err().toStdString();
    // In the words the windows refuse it with, for every report.
    const kq::Result<kq::RestDayRule> refused = kq::LoadRestDayRule(home.dataDir, 600);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(Calendar(home) + u':') &&
                refused.error().contains(QStringLiteral("“oops”")))
        << refused.error().toStdString();
    for (const QStringList &report :
         {QStringList{QStringLiteral("summary"), QStringLiteral("3")},
          QStringList{QStringLiteral("summary"), QStringLiteral("3"), QStringLiteral("--format"),
                      QStringLiteral("csv")},
          QStringList{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3")}}) {
        r = home.Run(report);
        EXPECT_EQ(r.code, kqctl::kExitError) << report.join(u' ').toStdString();
        // Each report prints exactly "kqctl: " followed by the loader's message and a newline, and
        // writes no standard output.
        EXPECT_EQ(r.Err(), QStringLiteral("kqctl: %1\n").arg(refused.error()))
            << report.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
