#pragma once

#include "core/processing/MonthDays.h"
#include "core/records/Rgb.h"

#include <QString>

namespace kq {

// The status colouring of one day cell of the processing window.
struct DayCellLook final
{
    // False: the cell keeps the colours the grid laid it out with (a day
    // after today, which has no status yet).
    bool coloured = false;
    Rgb back;
    Rgb fore;
    QString tooltip; // the status text alone
};

// Green for punches on time, red for late arrivals, early departures and
// absences, blue for missing punches; a rest day is greyed by ORing grey
// into the colour and gets a light green figure.
DayCellLook LookOfDay(const AttendanceDay &day);

// What the remark editor proposes for a day without remark: the day's
// number, "日备注:(", its status text and ") ".
QString RemarkProposal(const QString &dayCaption, const QString &statusText);

} // namespace kq
