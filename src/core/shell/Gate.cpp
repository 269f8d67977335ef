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

int GateCallerAfterAccept(int gateCaller)
{
    return std::abs(gateCaller) == 2 ? 20 : gateCaller;
}

} // namespace kq
