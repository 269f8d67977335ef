#include "core/processing/AsOf.h"
#include "core/processing/MonthDays.h"
#include "core/processing/MonthView.h"
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/summary/Summary.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <gtest/gtest.h>

using namespace kq;

namespace {

// 8:00, 12:00, 14:00 and 18:00 with ten minutes' grace.
Schedule OfficeHours()
{
    const Result<Schedule> s = LoadSchedule(test::TerminalParams());
    EXPECT_TRUE(s.ok());
    return s ? *s : Schedule{};
}

// Wednesday 20 March 2024, in attendance month 3 of cutoff 31 at position
// 20.
const QDate kToday(2024, 3, 20);
constexpr AttendanceMonth kMarch{3, 2024};

AsOf At(const char *time)
{
    return AsOf::At(
        QDateTime(kToday, QTime::fromString(QString::fromLatin1(time), QStringLiteral("H:mm:ss"))),
        OfficeHours());
}

// A member with every working day of March before today punched on time.
AttendanceRecord PerfectUpToYesterday()
{
    AttendanceRecord record;
    for (int day = 1; day < kToday.day(); ++day) {
        const int weekday = QDate(2024, 3, day).dayOfWeek();
        if (weekday < 6)
            record.SetStatusWord(day, 3, 85);
    }
    record.SetYear(3, 2024);
    return record;
}

} // namespace

TEST(PunchWindows, EachClosesWhereClassificationStopsTakingIt)
{
    // The last second at which each punch can still be made is the last one
    // the terminal classifies as that punch, late or early included.
    struct Case
    {
        const char *what;
        const char *times[4];
        std::int16_t grace;
    };
    const Case cases[] = {
        {"office hours", {"8:00", "12:00", "14:00", "18:00"}, -10},
        {"no grace", {"8:00", "12:00", "14:00", "18:00"}, 0},
        {"short lunch, long grace", {"7:30", "11:30", "12:00", "16:30"}, 20},
        {"night shift", {"0:30", "4:00", "5:00", "9:00"}, 5},
    };
    for (const Case &c : cases) {
        SysParamRecord params = test::TerminalParams();
        params.morningOn = QString::fromLatin1(c.times[0]);
        params.morningOff = QString::fromLatin1(c.times[1]);
        params.afternoonOn = QString::fromLatin1(c.times[2]);
        params.afternoonOff = QString::fromLatin1(c.times[3]);
        params.graceMinutes = c.grace;
        const Result<Schedule> schedule = LoadSchedule(params);
        ASSERT_TRUE(schedule.ok()) << c.what;
        const auto closes = PunchWindowCloses(*schedule);
        const std::int32_t blockBits[4] = {kMorningOn | kMorningLate, kMorningOff | kMorningEarly,
                                           kAfternoonOn | kAfternoonLate, kAfternoonOff | kAfternoonEarly};
        for (size_t i = 0; i < 4; ++i) {
            const auto last = ClassifyNow(*schedule, closes[i]);
            ASSERT_TRUE(last.has_value()) << c.what << " punch " << i;
            EXPECT_TRUE(last->bit & blockBits[i]) << c.what << " punch " << i;
            const auto after = ClassifyNow(*schedule, closes[i] + 1);
            EXPECT_FALSE(after && (after->bit & blockBits[i])) << c.what << " punch " << i;
        }
    }
}

TEST(TodayUnderWay, PunchesStillAheadAreForeseenOnTime)
{
    struct Case
    {
        const char *time;
        std::int32_t word;
        std::int32_t shown;
        const char *text;
    };
    const Case cases[] = {
        {"5:34:00", 0, 85, ""},              // the whole day ahead
        {"8:20:00", 0, 85, ""},              // the arrival can still be made, late
        {"8:20:01", 0, 84, "上午上班空缺/"}, // its window has closed
        {"9:30:00", 2, 86, "上午迟到/"},     // a late arrival stays late
        {"12:05:00", 1, 85, ""},             // the departure is still ahead
        {"12:10:01", 1, 81, "上午下班空缺/"},
        {"15:00:00", 1 | 8 | 16, 1 | 8 | 16 | 64, "上午早退/"},
        {"9:30:00", 256, 256 | 16 | 64, "上午缺勤/"}, // an absent half stays absent
        {"18:10:00", 5 | 16, 85, ""},                 // the last second of the last window
    };
    for (const Case &c : cases) {
        const AsOf asOf = At(c.time);
        EXPECT_EQ(asOf.StandingOf(kToday), AsOf::Standing::UnderWay) << c.time;
        EXPECT_EQ(asOf.Foreseen(c.word), c.shown) << c.time << " word " << c.word;
        EXPECT_EQ(DecodeDayStatus(asOf.Foreseen(c.word)).text, QString::fromUtf8(c.text)) << c.time;
    }
}

TEST(TodayUnderWay, TheDayCountsOnceItsLastWindowHasClosed)
{
    struct Case
    {
        const char *what;
        AsOf asOf;
        AsOf::Standing today;
    };
    const Case cases[] = {
        {"before the first punch", At("5:34:00"), AsOf::Standing::UnderWay},
        {"in the last window", At("18:10:00"), AsOf::Standing::UnderWay},
        {"after the last window", At("18:10:01"), AsOf::Standing::Stored},
        {"late in the evening", At("23:00:00"), AsOf::Standing::Stored},
        // Without a schedule no window is ever open.
        {"no schedule", AsOf::At(QDateTime(kToday, QTime(9, 0)), std::nullopt), AsOf::Standing::Stored},
        {"a date alone is its end", AsOf(kToday), AsOf::Standing::Stored},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.asOf.StandingOf(kToday), c.today) << c.what;
        EXPECT_EQ(c.asOf.StandingOf(kToday.addDays(-1)), AsOf::Standing::Stored) << c.what;
        EXPECT_EQ(c.asOf.StandingOf(kToday.addDays(1)), AsOf::Standing::NotYet) << c.what;
    }
    EXPECT_EQ(AsOf().StandingOf(kToday.addDays(400)), AsOf::Standing::Stored);
}

TEST(TodayUnderWay, TodayIsNoVacancyBeforeItHappens)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    const AttendanceRecord record = PerfectUpToYesterday();
    // Thirteen working days before today: 52 punches on time, nothing else.
    const MonthTotals early = SummariseMonth(record, kMarch, 31, RestDayRule(600), remarks, At("5:34:00"));
    EXPECT_EQ(early, (MonthTotals{52, 0, 0, 0, 0}));
    EXPECT_EQ(RateText(early), QStringLiteral("100%"));
    EXPECT_EQ(SummariseMonth(record, kMarch, 31, RestDayRule(600), remarks, At("18:10:00")), early);
    // Once the day is over, the four punches it lacks are vacancies.
    EXPECT_EQ(SummariseMonth(record, kMarch, 31, RestDayRule(600), remarks, At("18:10:01")),
              (MonthTotals{52, 0, 0, 4, 0}));

    // The department's summary goes by the same rule.
    StaffFile staff(dir.path());
    AttendanceFile attendance(dir.path());
    ASSERT_TRUE(staff.Open() && attendance.Open());
    StaffRecord member;
    member.staffNumber = QStringLiteral("1001");
    member.name = QStringLiteral("张三");
    member.department = QStringLiteral("办公室");
    member.recordNo = 2;
    ASSERT_TRUE(staff.Write(2, member).ok() && staff.WriteHeader(2).ok());
    AttendanceRecord stored = record;
    stored.SetStaffKey(QStringLiteral("1001"));
    ASSERT_TRUE(attendance.Write(2, stored).ok());
    for (const char *time : {"5:34:00", "18:10:01"}) {
        const auto summaries = SummariseDepartments({QStringLiteral("办公室")}, staff, 2, attendance, remarks,
                                                    kMarch, 31, RestDayRule(600), At(time));
        ASSERT_EQ(summaries.size(), 1u);
        ASSERT_EQ(summaries[0].rows.size(), 1u);
        EXPECT_EQ(*summaries[0].rows[0].totals,
                  SummariseMonth(record, kMarch, 31, RestDayRule(600), remarks, At(time)))
            << time;
    }
}

TEST(TodayUnderWay, ItsCellShowsThePunchesAheadAsMadeOnTime)
{
    RemarksFile noRemarks(QString{});
    AttendanceRecord record;
    record.SetStatusWord(kToday.day(), 3, kMorningLate); // late this morning
    record.SetYear(3, 2024);
    const auto days = ReadAttendanceMonth(record, kMarch, 31, RestDayRule(600), noRemarks, At("9:30:00"));
    const AttendanceDay &today = days[static_cast<size_t>(kToday.day() - 1)];
    EXPECT_TRUE(today.underWay);
    EXPECT_FALSE(today.future);
    EXPECT_EQ(today.word, kMorningLate); // what is stored stays as stored
    EXPECT_EQ(today.status.text, QStringLiteral("上午迟到/"));
    EXPECT_EQ(CountDay(today), MonthTotals{});
    const DayCellLook look = LookOfDay(today);
    EXPECT_TRUE(look.coloured);
    // A late arrival and three punches on time, as a finished day would show it.
    EXPECT_EQ(look.back, (Rgb{50, 115, 50}));
    EXPECT_TRUE(look.tooltip.startsWith(QStringLiteral("上午迟到/"))) << look.tooltip.toStdString();
    EXPECT_TRUE(look.tooltip.contains(QStringLiteral("今天尚未结束"))) << look.tooltip.toStdString();

    // A rest day expects nobody: nothing is foreseen on it.
    const QDate saturday(2024, 3, 23);
    const auto weekend = ReadAttendanceMonth(AttendanceRecord(), kMarch, 31, RestDayRule(600), noRemarks,
                                             AsOf::At(QDateTime(saturday, QTime(7, 0)), OfficeHours()));
    const AttendanceDay &rest = weekend[static_cast<size_t>(saturday.day() - 1)];
    EXPECT_TRUE(rest.underWay);
    EXPECT_EQ(rest.status.Flag(1) + rest.status.Flag(3) + rest.status.Flag(5) + rest.status.Flag(7), 0);
}

TEST(TodayUnderWay, ThePresenceBoardForeseesTheSameWay)
{
    // The board of a terminal given the moment shows today as the
    // processing window does; given a date alone, as stored.
    AttendanceRecord record;
    record.SetYear(3, 2024);
    const MonthGrid grid = BuildMonthGridFor(kToday, 31, RestDayRule(600));
    ASSERT_TRUE(grid.ok);
    const size_t cell = static_cast<size_t>(grid.dayCell - 1);
    const Board early = BuildBoard(record, grid, RestDayRule(600), At("5:34:00"));
    EXPECT_TRUE(early[cell].coloured);
    EXPECT_EQ(early[cell].tooltip, QString()); // all four ahead, as if made on time
    const Board stored = BuildBoard(record, grid, RestDayRule(600), kToday);
    EXPECT_EQ(stored[cell].tooltip, QStringLiteral("全天空缺"));
    EXPECT_FALSE(early[cell + 1].coloured);
}
