#pragma once

#include "core/records/Holidays.h"
#include "core/records/Rgb.h"

#include <QDate>
#include <QString>

#include <array>

namespace kq {

// Month lengths of one year, index 1..12, index 0 = December (31), as the
// start-up builds them.
std::array<int, 13> MonthDaysOf(int year);
bool IsLeapYear(int year);

// Weekday 0 = Sunday .. 6 = Saturday.
int WeekdayOf(const QDate &date);
// The weekday of the day after day `day` of month (month - flag) of `year`,
// month 0 being December of the year before; the day may run past the end
// of its month. Dates come from the real calendar of their own year.
int WeekdayOf(int year, int month, int day, int flag);

// An attendance month: index 1..12 and the attendance year it belongs to.
// Month M of year Y ends on day min(cutoff, length of calendar month M of Y)
// and starts the day after the end of the month before it.
struct AttendanceMonth final
{
    int index = 0;
    int year = 0;

    AttendanceMonth Previous() const;
    AttendanceMonth Next() const;
    friend bool operator==(const AttendanceMonth &, const AttendanceMonth &) = default;
};

// Where a day is filed: its attendance month and its position (1 = first day).
struct DayPlace final
{
    AttendanceMonth month;
    int position = 0;
    friend bool operator==(const DayPlace &, const DayPlace &) = default;
};

// All calendar functions take a cutoff of 1 or more; a cutoff above 31 acts
// as 31. A cutoff of 0 (no system defined) is for the caller to refuse.
QDate MonthEnd(AttendanceMonth month, int cutoff);
QDate MonthStart(AttendanceMonth month, int cutoff);
int MonthLength(AttendanceMonth month, int cutoff);
DayPlace PlaceOf(const QDate &day, int cutoff);
QDate DateAt(AttendanceMonth month, int position, int cutoff);

// Month M shown without a year: the latest attendance month M that has
// started by `today`.
AttendanceMonth LatestMonth(int index, const QDate &today, int cutoff);

// One day cell of the 42-cell calendar grid.
struct GridCell final
{
    bool laidOut = false; // made visible by the build
    QString caption;
    Rgb back;
    Rgb fore;
    QDate date;
    int position = 0;
};

struct MonthGrid final
{
    bool ok = false; // false: no cutoff or no month; the caller beeps
    AttendanceMonth month;
    int startCell = 0; // weekday of the month's first day
    int dayCell = 0;   // startCell + position of the requested day
    int length = 0;
    std::array<GridCell, 42> cells{};
};

// The colours a day cell is laid out with: those of the first run (the
// days in the calendar month before the one the attendance month ends in)
// or of the second, a rest day with a red component of 250.
struct RunColours final
{
    Rgb back;
    Rgb fore;
};
RunColours RunColoursOf(bool firstRun, bool restDay);

// Lays out the attendance month with the requested day at `position`. Days in
// the calendar month before the month in which the attendance month ends
// take the first-run colours, days of the ending month the second-run ones;
// rest days get a red component of 250.
MonthGrid BuildMonthGrid(AttendanceMonth month, int position, int cutoff, const RestDayRule &rest);
// The grid of the attendance month that holds `day`.
MonthGrid BuildMonthGridFor(const QDate &day, int cutoff, const RestDayRule &rest);

// A day after today has no status yet: nothing is punched or marked on it,
// so it is neither coloured nor counted. Without a valid `today` every day
// has its status.
bool DayHasStatus(const QDate &day, const QDate &today);

// "The system's short date form": 2023-3-10.
QString ShortDate(const QDate &date);

} // namespace kq
