/*
 * Maps dates onto attendance months that end on a cutoff day, clamped to the month's length; each
 * such month starts the day after the previous one's cutoff. PlaceOf, DateAt and MonthLength
 * convert between dates and 1-based positions in such a month, and BuildMonthGrid lays one into a
 * week-aligned grid of cells.
 */
#include "core/records/Calendar.h"

#include <algorithm>

namespace kq {

namespace {
int ClampCutoff(int cutoff)
{
    return std::clamp(cutoff, 1, 31);
}
} // namespace

bool IsLeapYear(int year)
{
    return QDate::isLeapYear(year);
}

std::array<int, 13> MonthDaysOf(int year)
{
    const int feb = IsLeapYear(year) ? 29 : 28;
    return {31, 31, feb, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

int WeekdayOf(const QDate &date)
{
    // dayOfWeek gives 1 for Monday through 7 for Sunday; % 7 turns Sunday into 0, so weeks start
    // on Sunday.
    return date.dayOfWeek() % 7;
}

int WeekdayOf(int year, int month, int day, int flag)
{
    int m = month - flag;
    int y = year;
    if (m <= 0) {
        m += 12;
        y -= 1;
    }
    // Counts `day` days past the first of month minus flag, so day 0 is the 1st; flag 1 with month
    // 1 of 2024 steps back to December 2023.
    return WeekdayOf(QDate(y, m, 1).addDays(day));
}

AttendanceMonth AttendanceMonth::Previous() const
{
    return index <= 1 ? AttendanceMonth{12, year - 1} : AttendanceMonth{index - 1, year};
}

AttendanceMonth AttendanceMonth::Next() const
{
    return index >= 12 ? AttendanceMonth{1, year + 1} : AttendanceMonth{index + 1, year};
}

QDate MonthEnd(AttendanceMonth month, int cutoff)
{
    const QDate first(month.year, month.index, 1);
    // With cutoff 31, February 2023 ends on the 28th; with cutoff 25, it ends on the 25th.
    return QDate(month.year, month.index, std::min(ClampCutoff(cutoff), first.daysInMonth()));
}

QDate MonthStart(AttendanceMonth month, int cutoff)
{
    return MonthEnd(month.Previous(), cutoff).addDays(1);
}

int MonthLength(AttendanceMonth month, int cutoff)
{
    return static_cast<int>(MonthStart(month, cutoff).daysTo(MonthEnd(month, cutoff))) + 1;
}

DayPlace PlaceOf(const QDate &day, int cutoff)
{
    AttendanceMonth month{day.month(), day.year()};
    // A day past its calendar month's cutoff belongs to the next attendance month: with cutoff 25,
    // 26 March 2024 is position 1 of April.
    if (day > MonthEnd(month, cutoff))
        month = month.Next();
    return {month, static_cast<int>(MonthStart(month, cutoff).daysTo(day)) + 1};
}

QDate DateAt(AttendanceMonth month, int position, int cutoff)
{
    return MonthStart(month, cutoff).addDays(position - 1);
}

AttendanceMonth LatestMonth(int index, const QDate &today, int cutoff)
{
    const AttendanceMonth current = PlaceOf(today, cutoff).month;
    // An index later than the current attendance month's index is taken as last year's: in March
    // 2024, index 5 gives May 2023.
    return {index, index <= current.index ? current.year : current.year - 1};
}

MonthGrid BuildMonthGrid(AttendanceMonth month, int position, int cutoff, const RestDayRule &rest)
{
    MonthGrid grid;
    if (month.index < 1 || month.index > 12 || cutoff <= 0)
        return grid;
    grid.ok = true;
    grid.month = month;
    const QDate first = MonthStart(month, cutoff);
    grid.length = MonthLength(month, cutoff);
    grid.startCell = WeekdayOf(first);
    grid.dayCell = grid.startCell + position;
    for (int i = 0; i < grid.length; ++i) {
        const QDate date = first.addDays(i);
        const int k = grid.startCell + i;
        const bool restDay = rest.IsRestDay(date);
        GridCell &cell = grid.cells[static_cast<size_t>(k)];
        cell.laidOut = true;
        cell.caption = QString::number(date.day());
        cell.date = date;
        cell.position = i + 1;
        // Days whose calendar month differs from the attendance month get the first-run colours;
        // with cutoff 25, these are April's days from 26 to 31 March.
        const RunColours colours = RunColoursOf(date.month() != month.index, restDay);
        cell.back = colours.back;
        cell.fore = colours.fore;
    }
    return grid;
}

RunColours RunColoursOf(bool firstRun, bool restDay)
{
    if (firstRun) {
        const int red = restDay ? 250 : 10;
        return {{red, 200, 100}, restDay ? Rgb{250, 250, 255} : Rgb{250, 250, 100}};
    }
    const int red = restDay ? 250 : 100;
    return {{red, 250, 150}, {220, 100, red}};
}

MonthGrid BuildMonthGridFor(const QDate &day, int cutoff, const RestDayRule &rest)
{
    if (cutoff <= 0)
        return {};
    const DayPlace place = PlaceOf(day, cutoff);
    return BuildMonthGrid(place.month, place.position, cutoff, rest);
}

bool DayHasStatus(const QDate &day, const QDate &today)
{
    return !today.isValid() || day <= today;
}

QString ShortDate(const QDate &date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace kq
