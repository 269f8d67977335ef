#include "core/processing/MonthDays.h"
#include "core/records/Attendance.h"
#include "core/records/Holidays.h"
#include "core/records/Remarks.h"
#include "core/summary/Summary.h"
#include "core/terminal/Punch.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

using namespace kq;

namespace {

std::shared_ptr<const HolidayCalendar> Shipped()
{
    return std::make_shared<const HolidayCalendar>(ShippedHolidays());
}

// One day of a calendar month read as the summary reads it (cutoff 31),
// with four punches on time (word 85) or none.
AttendanceDay DayAsSummarised(const QDate &date, const RestDayRule &rule, std::int32_t word,
                              const RemarksFile &remarks)
{
    AttendanceRecord record;
    record.SetYear(date.month(), date.year());
    record.SetStatusWord(date.day(), date.month(), word);
    const auto days = ReadAttendanceMonth(record, {date.month(), date.year()}, 31, rule, remarks);
    return days.at(static_cast<size_t>(date.day() - 1));
}

} // namespace

TEST(Holidays, RestDaysAroundTheSpringFestivalAndNationalDay)
{
    struct Case
    {
        QDate date;
        int restDays;          // second * 100 + first
        bool restWithCalendar; // the shipped calendar
        bool restWithout;      // no calendar file: the weekdays alone
    };
    const Case cases[] = {
        // 2025: Spring Festival 28 January to 4 February, Sunday 26 January
        // and Saturday 8 February worked; National Day 1 to 8 October,
        // Sunday 28 September and Saturday 11 October worked.
        {QDate(2025, 1, 28), 600, true, false},  // a Tuesday off
        {QDate(2025, 2, 4), 600, true, false},   // the last day off, a Tuesday
        {QDate(2025, 1, 26), 600, false, true},  // a make-up Sunday
        {QDate(2025, 2, 8), 600, false, true},   // a make-up Saturday
        {QDate(2025, 2, 9), 600, true, true},    // an ordinary Sunday
        {QDate(2025, 2, 5), 600, false, false},  // an ordinary Wednesday
        {QDate(2025, 10, 1), 600, true, false},  // National Day, a Wednesday
        {QDate(2025, 10, 6), 600, true, false},  // Mid-autumn, a Monday
        {QDate(2025, 10, 4), 600, true, true},   // a Saturday inside the holiday
        {QDate(2025, 9, 28), 600, false, true},  // a make-up Sunday
        {QDate(2025, 10, 11), 600, false, true}, // a make-up Saturday
        {QDate(2025, 10, 18), 600, true, true},  // an ordinary Saturday
        // 2026: Spring Festival 15 to 23 February, Saturdays 14 and 28
        // February worked; National Day 1 to 7 October, Sunday 20 September
        // and Saturday 10 October worked.
        {QDate(2026, 2, 16), 600, true, false},
        {QDate(2026, 2, 14), 600, false, true},
        {QDate(2026, 2, 28), 600, false, true},
        {QDate(2026, 3, 1), 600, true, true},
        {QDate(2026, 10, 7), 600, true, false},
        {QDate(2026, 9, 20), 600, false, true},
        {QDate(2026, 10, 10), 600, false, true},
        // Rest weekdays Wednesday (3) and Sunday (0): "3" stores 3.
        {QDate(2025, 10, 15), 3, true, true},   // an ordinary Wednesday
        {QDate(2025, 10, 1), 3, true, true},    // a Wednesday off either way
        {QDate(2025, 10, 11), 3, false, false}, // the make-up Saturday works
        {QDate(2025, 10, 18), 3, false, false}, // Saturdays work
        {QDate(2025, 10, 7), 3, true, false},   // a Tuesday off
        {QDate(2026, 2, 18), 3, true, true},    // a Wednesday off
        {QDate(2026, 2, 25), 3, true, true},    // an ordinary Wednesday
        {QDate(2026, 2, 14), 3, false, false},  // a make-up Saturday
    };
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    for (const Case &c : cases) {
        const std::string what =
            c.date.toString(Qt::ISODate).toStdString() + " rest " + std::to_string(c.restDays);
        for (const bool withCalendar : {true, false}) {
            const RestDayRule rule =
                withCalendar ? RestDayRule(c.restDays, Shipped()) : RestDayRule(c.restDays);
            const bool rest = withCalendar ? c.restWithCalendar : c.restWithout;
            EXPECT_EQ(rule.IsRestDay(c.date), rest) << what << (withCalendar ? " calendar" : " none");

            // The summary's base: four punch places a working day, none at rest.
            const AttendanceDay empty = DayAsSummarised(c.date, rule, 0, remarks);
            EXPECT_EQ(empty.restDay, rest) << what;
            EXPECT_EQ(CountDay(empty), (MonthTotals{0, 0, 0, rest ? 0.0 : 4.0, 0})) << what;
            // Four punches on time: a full working day, or punches on a rest
            // day that take from the vacancies.
            const AttendanceDay full = DayAsSummarised(c.date, rule, 85, remarks);
            EXPECT_EQ(CountDay(full), (MonthTotals{4, 0, 0, rest ? -4.0 : 0.0, 0})) << what;
        }
    }
}

TEST(Holidays, AMemberWhoPunchedEveryWorkingDayOfOctober2025HasAPerfectMonth)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    const RestDayRule withCalendar(600, Shipped());
    const AttendanceMonth october{10, 2025};
    AttendanceRecord record;
    record.SetYear(10, 2025);
    int working = 0;
    for (int day = 1; day <= 31; ++day) {
        if (!withCalendar.IsRestDay(QDate(2025, 10, day))) {
            record.SetStatusWord(day, 10, 85);
            ++working;
        }
    }
    // 23 weekdays, 6 of them off, and the make-up Saturday.
    EXPECT_EQ(working, 18);
    const MonthTotals perfect = SummariseMonth(record, october, 31, withCalendar, remarks);
    EXPECT_EQ(perfect, (MonthTotals{72, 0, 0, 0, 0}));
    EXPECT_EQ(RateText(perfect), QStringLiteral("100%"));

    // Without a calendar the figures are the weekdays' alone: the six
    // weekdays off are vacancies and the Saturday's punches take from them.
    const MonthTotals weekly = SummariseMonth(record, october, 31, RestDayRule(600), remarks);
    EXPECT_EQ(weekly, (MonthTotals{72, 0, 0, 6 * 4 - 4, 0}));
}

TEST(Holidays, GridColoursFollowTheRule)
{
    // Cutoff 31: October 2025 from Wednesday the 1st in cell 3.
    const MonthGrid plain = BuildMonthGridFor(QDate(2025, 10, 1), 31, RestDayRule(600));
    const MonthGrid grid = BuildMonthGridFor(QDate(2025, 10, 1), 31, RestDayRule(600, Shipped()));
    ASSERT_TRUE(grid.ok);
    ASSERT_EQ(grid.startCell, 3);
    const auto cell = [](const MonthGrid &g, int day) {
        return g.cells[static_cast<size_t>(g.startCell + day - 1)];
    };
    // With cutoff 31 every day takes the second run's colours.
    EXPECT_EQ(cell(plain, 1).back, (Rgb{100, 250, 150})); // a Wednesday at work
    EXPECT_EQ(cell(grid, 1).back, (Rgb{250, 250, 150}));  // National Day
    EXPECT_EQ(cell(grid, 1).fore, (Rgb{220, 100, 250}));
    EXPECT_EQ(cell(plain, 11).back, (Rgb{250, 250, 150})); // a Saturday
    EXPECT_EQ(cell(grid, 11).back, (Rgb{100, 250, 150}));  // worked in exchange
    EXPECT_EQ(cell(grid, 12).back, (Rgb{250, 250, 150}));  // an ordinary Sunday
    EXPECT_EQ(cell(grid, 9).back, cell(plain, 9).back);

    // The clock-in board greys rest days by the same rule.
    AttendanceRecord record;
    record.SetYear(10, 2025);
    const RestDayRule rule(600, Shipped());
    for (int day = 1; day <= 31; ++day)
        record.SetStatusWord(day, 10, rule.IsRestDay(QDate(2025, 10, day)) ? 0 : 85);
    const Board board = BuildBoard(record, grid, rule, QDate(2025, 11, 1));
    const auto boardCell = [&board, &grid](int day) {
        return board[static_cast<size_t>(grid.startCell + day - 1)];
    };
    EXPECT_EQ(boardCell(1).fore, (Rgb{128, 250, 128}));  // National Day, greyed
    EXPECT_EQ(boardCell(11).fore, (Rgb{255, 255, 255})); // the make-up Saturday, punched
    EXPECT_EQ(boardCell(11).back, (Rgb{0, 200, 0}));
    EXPECT_EQ(boardCell(12).fore, (Rgb{128, 250, 128})); // an ordinary Sunday    // an ordinary Thursday
}

TEST(Holidays, ReadsTheFileFormat)
{
    const QByteArray bytes = "\xEF\xBB\xBF# 节假日\r\n"
                             "\r\n"
                             "2025-10-01 off 国庆节\r\n"
                             "  2025-9-28   WORK   国庆 补班  \r\n"
                             "2025-10-06\t休\r\n"
                             "   # indented comment\r\n"
                             "2025-10-11 班 国庆节";
    const Result<HolidayCalendar> parsed = HolidayCalendar::Parse(bytes, QStringLiteral("KQ_JJR.TXT"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
    const std::vector<HolidayEntry> want = {
        {QDate(2025, 9, 28), HolidayKind::Work, QStringLiteral("国庆 补班")},
        {QDate(2025, 10, 1), HolidayKind::Off, QStringLiteral("国庆节")},
        {QDate(2025, 10, 6), HolidayKind::Off, QString()},
        {QDate(2025, 10, 11), HolidayKind::Work, QStringLiteral("国庆节")},
    };
    EXPECT_EQ(parsed->Entries(), want);
    EXPECT_EQ(parsed->Years(), QList<int>{2025});
    // Unchanged, the file comes back as it was, its last line ended.
    EXPECT_EQ(parsed->ToBytes(), bytes + "\r\n");
}

TEST(Holidays, RefusesBadLinesWithTheFileAndLine)
{
    const struct
    {
        const char *bytes;
        const char *message;
    } cases[] = {
        {"2025-10-01 off\n2025-13-01 off\n", "KQ_JJR.TXT:2: 日期无效：“2025-13-01”（应为 年-月-日）"},
        {"# c\n2025-02-30 off\n", "KQ_JJR.TXT:2: 日期无效：“2025-02-30”（应为 年-月-日）"},
        {"10/01/2025 off\n", "KQ_JJR.TXT:1: 日期无效：“10/01/2025”（应为 年-月-日）"},
        {"2025-10-01\n", "KQ_JJR.TXT:1: 日期后缺少 off 或 work"},
        {"\n\n2025-10-01 holiday 国庆\n", "KQ_JJR.TXT:3: 应为 off（休息）或 work（上班）：“holiday”"},
        {"2025-10-01 off\n2025-10-1 work\n", "KQ_JJR.TXT:2: 日期 2025-10-01 已在第 1 行"},
        {"2025-10-01 off \xB9\xFA\xC7\xEC\n", "KQ_JJR.TXT:1: 不是 UTF-8 文本"},
        {"1899-12-31 off\n", "KQ_JJR.TXT:1: 日期无效：“1899-12-31”（应为 年-月-日）"},
        {"2025-10-01 off "
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一\n",
         "KQ_JJR.TXT:1: 名称太长（最多 40 个字符）"},
    };
    for (const auto &c : cases) {
        const Result<HolidayCalendar> parsed =
            HolidayCalendar::Parse(QByteArray(c.bytes), QStringLiteral("KQ_JJR.TXT"));
        ASSERT_FALSE(parsed.ok()) << c.bytes;
        EXPECT_EQ(parsed.error(), QString::fromUtf8(c.message));
    }
    EXPECT_FALSE(HolidayCalendar::Parse(QByteArray("2025-10-01 off\0x\n", 17), QStringLiteral("F")).ok());
}

TEST(Holidays, EditsKeepCommentsAndDateOrder)
{
    Result<HolidayCalendar> parsed = HolidayCalendar::Parse(
        "# 我们的假日\n2025-10-01 off 国庆节\n# 补班\n2025-10-11 work\n", QStringLiteral("F"));
    ASSERT_TRUE(parsed.ok());
    HolidayCalendar calendar = *parsed;
    calendar.Set({QDate(2025, 10, 2), HolidayKind::Off, QStringLiteral("国庆节")});
    calendar.Set({QDate(2025, 9, 28), HolidayKind::Work, QStringLiteral("国庆节")});
    calendar.Set({QDate(2025, 12, 31), HolidayKind::Off, QStringLiteral("  公司  年会 ")});
    calendar.Set({QDate(2025, 10, 11), HolidayKind::Work, QStringLiteral("国庆节")}); // changed in place
    EXPECT_TRUE(calendar.Remove(QDate(2025, 10, 1)));
    EXPECT_FALSE(calendar.Remove(QDate(2025, 10, 1)));
    EXPECT_EQ(calendar.ToBytes(), QByteArray("# 我们的假日\n"
                                             "2025-09-28 work 国庆节\n"
                                             "2025-10-02 off 国庆节\n"
                                             "# 补班\n"
                                             "2025-10-11 work 国庆节\n"
                                             "2025-12-31 off 公司 年会\n"));

    // A new calendar explains its format before its first date.
    HolidayCalendar fresh;
    fresh.Set({QDate(2026, 1, 1), HolidayKind::Off, QStringLiteral("元旦")});
    const QByteArray bytes = fresh.ToBytes();
    EXPECT_TRUE(bytes.startsWith("# ")) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith("\n2026-01-01 off 元旦\n")) << bytes.toStdString();
    const Result<HolidayCalendar> again = HolidayCalendar::Parse(bytes, QStringLiteral("F"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->Entries(), fresh.Entries());
}

TEST(Holidays, TheFileIsReplacedWhole)
{
    test::TempDir dir;
    // No file: an empty calendar, the weekdays alone.
    Result<HolidayCalendar> none = LoadHolidayCalendar(dir.path());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->IsEmpty());

    HolidayCalendar calendar;
    calendar.Set({QDate(2025, 10, 1), HolidayKind::Off, QStringLiteral("国庆节")});
    ASSERT_TRUE(SaveHolidayCalendar(dir.path(), calendar).ok());
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JJR.TXT")), calendar.ToBytes());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KQ_JJR.TXT")});
    Result<HolidayCalendar> loaded = LoadHolidayCalendar(dir.path());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->Entries(), calendar.Entries());

    // A bad file is reported with its path and line, never read in part.
    dir.write(QStringLiteral("KQ_JJR.TXT"), "2025-10-01 off\nrubbish\n");
    const Result<HolidayCalendar> bad = LoadHolidayCalendar(dir.path());
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(),
              HolidayCalendarPath(dir.path()) + QStringLiteral(":2: 日期无效：“rubbish”（应为 年-月-日）"));

    // A data directory that cannot take the file leaves nothing behind.
    EXPECT_FALSE(SaveHolidayCalendar(dir.file(QStringLiteral("missing")), calendar).ok());
}

TEST(Holidays, TheShippedTablesAgreeWithThePackage)
{
    // The counts the update script took straight from the package's JSON.
    QFile counts(QStringLiteral(KQ_RESOURCES_DIR "/holidays/cn-holidays-counts.txt"));
    ASSERT_TRUE(counts.open(QIODevice::ReadOnly));
    QMap<int, std::pair<int, int>> want;
    for (const QByteArray &line : counts.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (line.startsWith('#') || f.size() != 3)
            continue;
        want.insert(f[0].toInt(), {f[1].toInt(), f[2].toInt()});
    }
    ASSERT_EQ(want.keys(), (QList<int>{2020, 2021, 2022, 2023, 2024, 2025, 2026}));

    const HolidayCalendar &shipped = ShippedHolidays();
    EXPECT_EQ(shipped.Years(), want.keys());
    for (const int year : want.keys()) {
        int off = 0;
        int work = 0;
        for (const HolidayEntry &e : shipped.EntriesOf(year))
            ++(e.kind == HolidayKind::Off ? off : work);
        EXPECT_EQ(off, want[year].first) << year;
        EXPECT_EQ(work, want[year].second) << year;
        // A make-up working day is always a weekend day.
        for (const HolidayEntry &e : shipped.EntriesOf(year)) {
            if (e.kind == HolidayKind::Work) {
                EXPECT_GE(e.date.dayOfWeek(), 6) << e.date.toString(Qt::ISODate).toStdString();
            }
        }
    }

    // The program carries the table the repository holds.
    QFile table(QStringLiteral(KQ_RESOURCES_DIR "/holidays/cn-holidays.txt"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const Result<HolidayCalendar> onDisk = HolidayCalendar::Parse(table.readAll(), table.fileName());
    ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
    EXPECT_EQ(onDisk->Entries(), shipped.Entries());
}

TEST(Holidays, ImportingAYearAddsOnlyWhatDiffers)
{
    HolidayCalendar calendar;
    calendar.Set({QDate(2025, 10, 1), HolidayKind::Off, QStringLiteral("国庆节")});
    calendar.Set({QDate(2025, 10, 11), HolidayKind::Off, QStringLiteral("自定")});
    calendar.Set({QDate(2024, 5, 1), HolidayKind::Off, QStringLiteral("劳动节")});
    const int in2025 = static_cast<int>(ShippedHolidays().EntriesOf(2025).size());
    EXPECT_EQ(ImportHolidays(calendar, ShippedHolidays(), {2025}), in2025 - 1);
    EXPECT_EQ(calendar.KindOf(QDate(2025, 10, 11)), HolidayKind::Work);
    EXPECT_EQ(calendar.Years(), (QList<int>{2024, 2025}));
    EXPECT_EQ(ImportHolidays(calendar, ShippedHolidays(), {2025}), 0);
}
