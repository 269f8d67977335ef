/*
 * Reads the computer's local date and time on each call to Now.
 */
#include "core/ports/Clock.h"

namespace kq {

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

} // namespace kq
