#pragma once

#include "core/terminal/Schedule.h"

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <optional>

namespace kq {

// The moment the views and the counts are made at. A day after today has
// no status yet. Today, until its last punch window has closed, counts in
// nothing: a count made at five in the morning must not take the day's four
// punches for vacancies. Its cell shows it as if each punch whose window
// has not closed yet will be made on time. Once the last window has closed,
// today counts as stored, as every earlier day does.
class AsOf final
{
public:
    enum class Standing {
        Stored,   // shown and counted as its status word holds it
        UnderWay, // today before its last punch window has closed
        NotYet,   // after today
    };

    // Every day as stored, whatever its date.
    AsOf() = default;
    // A date alone is the end of that day: every day up to `today` as
    // stored, the later ones not come yet. An invalid date is AsOf().
    AsOf(const QDate &today) : m_today(today) {}
    // `now` on a day run by `schedule`; without a schedule the day has no
    // punch windows, so today is as stored.
    static AsOf At(const QDateTime &now, const std::optional<Schedule> &schedule);

    Standing StandingOf(const QDate &day) const;
    bool Counts(const QDate &day) const { return StandingOf(day) == Standing::Stored; }
    // Today's word as it is shown while the day is under way: the on-time
    // bit of every punch still to come is added. A punch already made, late
    // or early, stays as made, and so does a half marked absent.
    std::int32_t Foreseen(std::int32_t word) const;

    // Invalid when every day is as stored.
    const QDate &Today() const { return m_today; }
    bool TodayUnderWay() const { return m_underWay; }

private:
    QDate m_today;
    bool m_underWay = false;
    // The on-time bits of the punches whose windows have not closed yet.
    std::int32_t m_ahead = 0;
};

} // namespace kq
