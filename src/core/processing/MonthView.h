#pragma once

#include "core/processing/MonthDays.h"
#include "core/records/Rgb.h"

#include <QDate>
#include <QString>

#include <vector>

namespace kq {

// The status colouring of one day cell of the processing window.
struct DayCellLook final
{
    // False: the cell keeps the colours the grid laid it out with (a day
    // after today, which has no status yet).
    bool coloured = false;
    Rgb back;
    Rgb fore;
    QString tooltip;
};

// Every on-time punch adds green, every late arrival, early departure and
// absent half red, the missing punches blue; a rest day is greyed by ORing
// grey into the colour and gets a light green figure. The tooltip says
// what the day is: its status text, "正常" for a day without fault, the
// rest day or the holiday by name, a day still to come, or today while
// its punches are still ahead.
DayCellLook LookOfDay(const AttendanceDay &day);

// One line of the processing window's colour legend: a day of that kind
// as LookOfDay colours it, and what the colour means.
struct LegendEntry final
{
    Rgb back;
    Rgb fore;
    QString meaning;
};
// The colours a month shows, in the order a reader meets them, each taken
// from LookOfDay of a day of that kind, so the legend cannot drift from
// the cells; the last line is a day still to come, in the calendar's own
// colours of a working day.
std::vector<LegendEntry> MonthLegend();

// What the remark editor proposes for a day without remark: the day's
// number, "日备注:(", its status text and ") ".
QString RemarkProposal(const QString &dayCaption, const QString &statusText);

// Whose day the remark editor writes to: the member's name, staff number
// and the date; with nobody (an empty name), that nothing will be stored.
QString RemarkCaption(const QString &name, const QString &staffNumber, const QDate &date);

} // namespace kq
