/*
 * Checks the attendance calendar: month lengths and leap years, weekdays, which attendance month
 * and position a date is filed under for a cutoff day, the bounds and length of such a month, the
 * latest month with a given index, the display grid built for a month, and short date text. With a
 * cutoff below a month's length, the days after the cutoff count toward the next month. So with
 * cutoff 25, month 3 of 2023 runs from 26 February to 25 March.
 */
#include "core/records/Calendar.h"

#include <gtest/gtest.h>

using namespace kq;

TEST(Calendar, MonthDaysAndLeapYears)
{
    // Index 2 is February: 29 days in 2024 and 2000, 28 in 1900 and 2100, as the Gregorian rule
    // for century years gives.
    EXPECT_EQ(MonthDaysOf(2024)[2], 29);
    EXPECT_EQ(MonthDaysOf(2000)[2], 29);
    EXPECT_EQ(MonthDaysOf(1900)[2], 28);
    EXPECT_EQ(MonthDaysOf(2100)[2], 28);
    EXPECT_EQ(MonthDaysOf(2023)[0], 31);
    EXPECT_EQ(MonthDaysOf(2023)[4], 30);
}

TEST(Calendar, WeekdayOf)
{
    EXPECT_EQ(WeekdayOf(2023, 3, 25, 1), 0);
    EXPECT_EQ(WeekdayOf(2023, 1, 25, 1), 1);
    EXPECT_EQ(WeekdayOf(2024, 1, 2, 0), 3);
    EXPECT_EQ(WeekdayOf(2023, 3, 30, 1), WeekdayOf(QDate(2023, 3, 3))); // runs past February
    // Weekdays count from Sunday as 0, and 12 March 2023 was a Sunday.
    EXPECT_EQ(WeekdayOf(QDate(2023, 3, 12)), 0);
}

TEST(Calendar, WhereADayIsFiled)
{
    struct Case
    {
        int cutoff;
        QDate day;
        DayPlace place;
    };
    // Traces with cutoff 25: 27 March 2023 is day 2 of month 4, after 26 March, and 2 March is day
    // 5 of month 3, after 26, 27 and 28 February and 1 March. A cutoff past a short month's end
    // stops at that end. With cutoff 30, month 3 of 2023 begins on 1 March and 31 March opens
    // month 4. With cutoff 29 in 2024, month 2 runs from 30 January to 29 February, 31 days. Days
    // after the cutoff in December go to month 1 of the next year.
    const Case cases[] = {
        {25, QDate(2023, 3, 27), {{4, 2023}, 2}},    {25, QDate(2023, 3, 2), {{3, 2023}, 5}},
        {25, QDate(2023, 3, 30), {{4, 2023}, 5}},    {25, QDate(2023, 2, 26), {{3, 2023}, 1}},
        {25, QDate(2023, 3, 25), {{3, 2023}, 28}},   {25, QDate(2026, 12, 27), {{1, 2027}, 2}},
        {25, QDate(2026, 12, 25), {{12, 2026}, 30}}, {31, QDate(2023, 2, 10), {{2, 2023}, 10}},
        {31, QDate(2023, 5, 31), {{5, 2023}, 31}},   {31, QDate(2024, 1, 1), {{1, 2024}, 1}},
        {30, QDate(2023, 3, 31), {{4, 2023}, 1}},    {30, QDate(2023, 3, 1), {{3, 2023}, 1}},
        {29, QDate(2024, 3, 1), {{3, 2024}, 1}},     {29, QDate(2024, 2, 29), {{2, 2024}, 31}},
        {2, QDate(2023, 3, 3), {{4, 2023}, 1}},      {1, QDate(2023, 1, 1), {{1, 2023}, 31}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceOf(c.day, c.cutoff), c.place)
            << c.cutoff << " " << c.day.toString(Qt::ISODate).toStdString();
}

TEST(Calendar, EveryDayBelongsToExactlyOneMonth)
{
    for (int cutoff : {1, 2, 15, 25, 28, 29, 30, 31}) {
        for (int year : {2023, 2024}) {
            QDate day(year, 1, 1);
            // Starting from 31 December of the year before means the first of January is checked
            // against a real neighbour across the year boundary.
            DayPlace previous = PlaceOf(day.addDays(-1), cutoff);
            for (; day.year() == year; day = day.addDays(1)) {
                const DayPlace place = PlaceOf(day, cutoff);
                const bool sameMonth = place.month == previous.month;
                if (sameMonth) {
                    ASSERT_EQ(place.position, previous.position + 1);
                } else {
                    // A change of month must land on the very next month at position 1, so no
                    // attendance month is skipped, even where the cutoff exceeds a month's length.
                    ASSERT_EQ(place.month, previous.month.Next()) << cutoff;
                    ASSERT_EQ(place.position, 1);
                }
                ASSERT_LE(place.position, 31);
                // DateAt must undo PlaceOf for every day, and no position may exceed the month's
                // own length.
                ASSERT_EQ(DateAt(place.month, place.position, cutoff), day);
                ASSERT_LE(place.position, MonthLength(place.month, cutoff));
                previous = place;
            }
        }
    }
}

TEST(Calendar, MonthBounds)
{
    // With cutoff 30, month 4 of 2023 runs from 31 March, the day after March's cutoff, through 30
    // April: 31 days. Cutoff 31 gives the calendar month, and month 1 of 2027 with cutoff 25
    // starts in December 2026.
    EXPECT_EQ(MonthStart({4, 2023}, 30), QDate(2023, 3, 31));
    EXPECT_EQ(MonthEnd({4, 2023}, 30), QDate(2023, 4, 30));
    EXPECT_EQ(MonthLength({4, 2023}, 30), 31);
    EXPECT_EQ(MonthStart({2, 2023}, 31), QDate(2023, 2, 1));
    EXPECT_EQ(MonthLength({2, 2023}, 31), 28);
    EXPECT_EQ(MonthStart({1, 2027}, 25), QDate(2026, 12, 26));
}

TEST(Calendar, LatestMonthOfAnIndex)
{
    const QDate today(2023, 3, 10); // index 3 of 2023 with cutoff 25
    // The result is the latest month with the given index that has begun by today. Month 4 of 2023
    // starts on 26 March, after 10 March, so index 4 gives 2022. 27 December 2026 already lies in
    // month 1 of 2027.
    EXPECT_EQ(LatestMonth(3, today, 25), (AttendanceMonth{3, 2023}));
    EXPECT_EQ(LatestMonth(1, today, 25), (AttendanceMonth{1, 2023}));
    EXPECT_EQ(LatestMonth(4, today, 25), (AttendanceMonth{4, 2022}));
    EXPECT_EQ(LatestMonth(1, QDate(2026, 12, 27), 25), (AttendanceMonth{1, 2027}));
    EXPECT_EQ(LatestMonth(12, QDate(2026, 12, 27), 25), (AttendanceMonth{12, 2026}));
}

TEST(MonthGrid, CutoffTwentyFiveInMarch)
{
    const MonthGrid g = BuildMonthGridFor(QDate(2023, 3, 10), 25, RestDayRule(600));
    ASSERT_TRUE(g.ok);
    // Month 3 opens on Sunday 26 February, so the grid starts in cell 0. dayCell is startCell plus
    // the day's position, 0 + 13, while 10 March itself is in cells[12]. Captions are calendar day
    // numbers.
    EXPECT_EQ(g.startCell, 0);
    EXPECT_EQ(g.dayCell, 13);
    EXPECT_EQ(g.length, 28);
    EXPECT_EQ(g.cells[0].caption, QStringLiteral("26"));
    EXPECT_EQ(g.cells[2].caption, QStringLiteral("28"));
    EXPECT_EQ(g.cells[3].caption, QStringLiteral("1"));
    EXPECT_EQ(g.cells[27].caption, QStringLiteral("25"));
    // The 28-day month fills cells 0 to 27, and the cell after it is not laid out.
    EXPECT_FALSE(g.cells[28].laidOut);
    EXPECT_EQ(g.cells[12].date, QDate(2023, 3, 10));
    // Sunday 26 February: first run on a rest column.
    EXPECT_EQ(g.cells[0].back, (Rgb{250, 200, 100}));
    EXPECT_EQ(g.cells[0].fore, (Rgb{250, 250, 255}));
    EXPECT_EQ(g.cells[1].back, (Rgb{10, 200, 100}));
    EXPECT_EQ(g.cells[1].fore, (Rgb{250, 250, 100}));
    // Wednesday 1 March, second run; Saturday 4 March a rest column.
    EXPECT_EQ(g.cells[3].back, (Rgb{100, 250, 150}));
    EXPECT_EQ(g.cells[3].fore, (Rgb{220, 100, 100}));
    EXPECT_EQ(g.cells[6].back, (Rgb{250, 250, 150}));
    EXPECT_EQ(g.cells[6].fore, (Rgb{220, 100, 250}));

    // 27 March falls in month 4, which opens on Sunday 26 March and runs 31 days: 26 to 31 March
    // in cells 0 to 5, then 1 to 25 April in cells 6 to 30.
    const MonthGrid later = BuildMonthGridFor(QDate(2023, 3, 27), 25, RestDayRule(600));
    EXPECT_EQ(later.startCell, 0);
    EXPECT_EQ(later.dayCell, 2);
    EXPECT_EQ(later.cells[5].caption, QStringLiteral("31"));
    EXPECT_EQ(later.cells[6].caption, QStringLiteral("1"));
    EXPECT_EQ(later.cells[30].caption, QStringLiteral("25"));
}

TEST(MonthGrid, CutoffThirtyOneIsTheCalendarMonthInSecondRunColours)
{
    // Cutoff 31 leaves no days from the previous calendar month, so the first day already has the
    // colours the March grid gives its second run.
    const MonthGrid may = BuildMonthGridFor(QDate(2023, 5, 17), 31, RestDayRule(600));
    EXPECT_EQ(may.startCell, 1); // 1 May 2023 is a Monday
    EXPECT_EQ(may.dayCell, 18);
    EXPECT_EQ(may.length, 31);
    EXPECT_EQ(may.cells[1].caption, QStringLiteral("1"));
    EXPECT_EQ(may.cells[1].back, (Rgb{100, 250, 150}));
    const MonthGrid feb = BuildMonthGridFor(QDate(2023, 2, 10), 31, RestDayRule(600));
    EXPECT_EQ(feb.length, 28);
    // In February the day's position, 10, is again dayCell minus startCell.
    EXPECT_EQ(feb.dayCell - feb.startCell, 10);
    EXPECT_EQ(feb.cells[static_cast<size_t>(feb.startCell)].caption, QStringLiteral("1"));
}

TEST(MonthGrid, RefusedWithoutCutoffOrMonth)
{
    // A cutoff of 0, or a month index of 0, yields a grid whose ok is false.
    EXPECT_FALSE(BuildMonthGridFor(QDate(2023, 3, 10), 0, RestDayRule(600)).ok);
    EXPECT_FALSE(BuildMonthGrid({0, 2023}, 1, 25, RestDayRule(600)).ok);
}

TEST(ShortDate, NoLeadingZeros)
{
    EXPECT_EQ(ShortDate(QDate(2023, 3, 10)), QStringLiteral("2023-3-10"));
    EXPECT_EQ(ShortDate(QDate(2026, 12, 1)), QStringLiteral("2026-12-1"));
}
