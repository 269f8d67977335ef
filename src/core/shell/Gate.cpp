#include "core/shell/Gate.h"

#include "core/records/Text.h"

namespace kq {

GateOutcome CheckGate(const QString &typed, const QString &storedPassword)
{
    const QString entry = StripSpaces(typed);
    const QString stored = StripSpaces(storedPassword);
    if (entry == stored)
        return GateOutcome::Accepted;
    return entry.isEmpty() ? GateOutcome::BackOut : GateOutcome::Refused;
}

GateCaller GateRequestOf(GateCaller atOpen)
{
    return atOpen == GateCaller::TerminalAsksGate ? GateCaller::Terminal : atOpen;
}

GateCaller GateCallerAfterAccept(GateCaller request, GateCaller now)
{
    return request == GateCaller::Terminal ? GateCaller::TerminalGatePassed : now;
}

} // namespace kq
