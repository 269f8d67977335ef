/*
 * Pairs the session clock's current time with the parameters' schedule, or with no schedule when
 * it fails to load.
 */
#include "core/shell/Now.h"

#include "core/ports/Clock.h"
#include "core/shell/Session.h"

namespace kq {

AsOf AsOfNow(const Session &session)
{
    const Result<Schedule> schedule = LoadSchedule(session.sysParam);
    return AsOf::At(session.clock->Now(), schedule ? std::optional<Schedule>(*schedule) : std::nullopt);
}

} // namespace kq
