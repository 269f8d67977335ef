#include "core/shell/Gate.h"

#include "core/records/Text.h"

#include <cstdlib>

namespace kq {

GateOutcome CheckGate(const QString &typed, const QString &storedPassword)
{
    const QString entry = StripSpaces(typed);
    const QString stored = StripSpaces(storedPassword);
    if (entry == stored)
        return GateOutcome::Accepted;
    return entry.isEmpty() ? GateOutcome::BackOut : GateOutcome::Refused;
}

int GateRequestOf(int gateCallerAtOpen)
{
    return std::abs(gateCallerAtOpen);
}

int GateCallerAfterAccept(int request, int gateCallerNow)
{
    return request == 2 ? 20 : gateCallerNow;
}

} // namespace kq
