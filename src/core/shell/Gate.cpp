/*
 * Decides the password gate's answer. CheckGate turns an entry into an outcome, and ReplyTo turns
 * the outcome and the gate's purpose into what the window does. The state helpers fix, when the
 * gate opens, which window it answers and what an accepted entry leaves.
 */
#include "core/shell/Gate.h"

#include "core/records/Text.h"

namespace kq {

GateOutcome CheckGate(const QString &typed, const QString &storedPassword)
{
    const QString entry = StripSpaces(typed);
    const QString stored = StripSpaces(storedPassword);
    // Both sides empty is a match, so with no stored password an empty entry is accepted.
    if (entry == stored)
        return GateOutcome::Accepted;
    return entry.isEmpty() ? GateOutcome::BackOut : GateOutcome::Refused;
}

GateReply ReplyTo(GatePurpose purpose, GateOutcome outcome)
{
    GateReply reply;
    switch (outcome) {
    case GateOutcome::Refused:
        reply.beep = true;
        // A refused kiosk exit only beeps and closes, leaving the menu shut.
        if (purpose == GatePurpose::Enter) {
            reply.turnsRed = true;
            reply.closes = false;
            reply.enableMenu = true;
        }
        break;
    case GateOutcome::BackOut:
        reply.enableMenu = purpose == GatePurpose::Enter;
        break;
    case GateOutcome::Accepted:
        reply.passed = true;
        break;
    }
    return reply;
}

bool EscapeBacksOut(GatePurpose purpose)
{
    return purpose == GatePurpose::LeaveKiosk;
}

MenuState GateRequestOf(MenuState atOpen)
{
    return atOpen == MenuState::TerminalAsksGate ? MenuState::Terminal : atOpen;
}

MenuState MenuStateAfterGate(MenuState request, MenuState now)
{
    return request == MenuState::Terminal ? MenuState::TerminalGatePassed : now;
}

} // namespace kq
