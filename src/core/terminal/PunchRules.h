#pragma once

#include "core/records/Calendar.h"
#include "core/records/Result.h"
#include "core/staff/StaffIndex.h"
#include "core/terminal/Schedule.h"

#include <QDate>
#include <QString>

namespace kq {

class AttendanceFile;
class StaffFile;

// Why a punch taken elsewhere is not filed, beyond the lookup's refusals.
enum class PunchError {
    OutsideWindow, // in none of the day's punch windows
    FutureDate,    // after today
    Superseded,    // its month already holds a later year's days
};

template <> struct ErrorAreaOf<PunchError>
{
    static constexpr ErrorArea value = ErrorArea::Punch;
};

// A punch that may be filed: for whom, of what kind, on which attendance day.
struct PunchPlan final
{
    staff::PunchMember member;
    PunchKind kind;
    DayPlace place;
};

// The rules a punch taken by another device meets before it is filed as
// the clock-in terminal files its own, in this order: the terminal's lookup
// of the number, a time within one of the day's windows, a date not after
// `today` (an invalid `today` lets every date pass), and a month that does
// not already hold a later year (filing would clear that year's days).
Result<PunchPlan> CheckPunch(const staff::StaffNumberIndex &index, const StaffFile &staff,
                             const AttendanceFile &attendance, const Schedule &schedule, int cutoffDay,
                             const QString &number, const QDate &date, int secondsOfDay, const QDate &today);

} // namespace kq
