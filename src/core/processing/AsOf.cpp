#include "core/processing/AsOf.h"

#include "core/records/DayStatus.h"

namespace kq {

AsOf AsOf::At(const QDateTime &now, const std::optional<Schedule> &schedule)
{
    AsOf asOf(now.date());
    if (!schedule)
        return asOf;
    // As the terminal tells the end of its day: to the millisecond, a
    // window being open up to and including its last second.
    const double seconds = now.time().msecsSinceStartOfDay() / 1000.0;
    const std::array<std::int32_t, 4> closes = PunchWindowCloses(*schedule);
    for (size_t i = 0; i < closes.size(); ++i) {
        if (seconds <= closes[i]) {
            asOf.m_ahead |= kOnTimeBits[i];
            asOf.m_underWay = true;
        }
    }
    return asOf;
}

AsOf::Standing AsOf::StandingOf(const QDate &day) const
{
    if (!m_today.isValid() || day < m_today)
        return Standing::Stored;
    if (day > m_today)
        return Standing::NotYet;
    return m_underWay ? Standing::UnderWay : Standing::Stored;
}

std::int32_t AsOf::Foreseen(std::int32_t word) const
{
    // Each punch's own bit and its late or early bit, and the half's
    // absence bit.
    struct Punch
    {
        std::int32_t onTime, offTime, absent;
    };
    static constexpr Punch kPunches[] = {{kMorningOn, kMorningLate, kMorningAbsent},
                                         {kMorningOff, kMorningEarly, kMorningAbsent},
                                         {kAfternoonOn, kAfternoonLate, kAfternoonAbsent},
                                         {kAfternoonOff, kAfternoonEarly, kAfternoonAbsent}};
    if (!m_underWay)
        return word;
    for (const Punch &p : kPunches) {
        if ((m_ahead & p.onTime) && !(word & (p.onTime | p.offTime | p.absent)))
            word |= p.onTime;
    }
    return word;
}

} // namespace kq
