#pragma once

#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Result.h"
#include "core/staff/StaffIndex.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <set>

namespace kq {

class StaffFile;

// Why a punch taken elsewhere is not filed, beyond the lookup's refusals.
enum class PunchError {
    OutsideWindow, // in none of the day's punch windows
    FutureDate,    // after today
    Superseded,    // its month already holds a later year's days
    TooOld,        // in an attendance year before the one before today's
    MonthClosed,   // its month was closed by the office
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
// `today` (an invalid `today` lets every date pass), an attendance year no
// earlier than the one before today's (each older year a punch reaches
// would start a yearly copy of the whole attendance file), and a month that
// does not already hold a later year (filing would clear that year's days).
Result<PunchPlan> CheckPunch(const staff::StaffNumberIndex &index, const StaffFile &staff,
                             const AttendanceFile &attendance, const Schedule &schedule, int cutoffDay,
                             const QString &number, const QDate &date, int secondsOfDay, const QDate &today);

// A run of punches played through without writing anything: what filing
// each would answer after the ones before it, and which yearly copies of
// the attendance file (KQ_JL_<year>.DAT) the run would make on its way, so
// that an import can say so before it makes them.
class PunchRehearsal final
{
public:
    explicit PunchRehearsal(const AttendanceFile &attendance);

    // As RecordPunch would answer the punch of a plan CheckPunch gave, the
    // punches played before it filed; a month the punches before it moved
    // to a later year refuses it as CheckPunch would have.
    Result<PunchResult> Play(const PunchPlan &plan);

    // The years whose copy the punches played so far would make, ascending.
    QList<int> ArchiveYears() const;

private:
    // What the punches played so far changed in a member's record.
    struct Changes final
    {
        std::array<int, kMonthSlots> years{};    // 0: as the file holds it
        std::array<bool, kMonthSlots> cleared{}; // the month was started afresh
        QHash<int, std::int32_t> bits;           // added, by position * kMonthSlots + month
    };

    const AttendanceFile &m_attendance;
    QHash<int, Changes> m_changes;
    std::set<int> m_archives;
};

} // namespace kq
