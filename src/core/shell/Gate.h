#pragma once

#include <QString>

#include <array>

namespace kq {

// Who the password gate answers, and the clock-in terminal's state while it
// is loaded: the window the main menu opened last, or where the terminal
// stands.
enum class GateCaller {
    None, // no function window opened yet
    // The function windows, as their menu entries open them.
    Terminal, // also the terminal running: waiting or taking punches
    Processing,
    Summary,
    Staff,
    SysDef,
    // The terminal's own states.
    TerminalStopped,    // no punch window open (overtime, a set-back clock, between windows)
    TerminalAsksGate,   // stopped, and its exit opened the gate for the absence processing
    TerminalGatePassed, // the gate took the password: the next tick runs the absence processing
};

// The function windows in the order of the main menu's entries.
inline constexpr std::array<GateCaller, 5> kMenuWindows{
    GateCaller::Terminal, GateCaller::Processing, GateCaller::Summary, GateCaller::Staff, GateCaller::SysDef};

// The terminal takes no punches and may only shut the computer down.
constexpr bool IsStopState(GateCaller c)
{
    return c == GateCaller::TerminalStopped || c == GateCaller::TerminalAsksGate;
}

enum class GateOutcome {
    Refused,  // a non-empty wrong entry: beep, the gate turns red, the menu is usable again
    BackOut,  // an empty entry while a password is stored: the caller closes
    Accepted, // the caller goes on (the clock-in terminal runs its absence processing)
};

// The work password check: blanks are ignored on both sides, letter case
// counts. An empty entry passes while no password is stored.
GateOutcome CheckGate(const QString &typed, const QString &storedPassword);

// The window a gate answers, fixed when the gate opens: the session's gate
// caller at that moment, the terminal also when it asks at its exit. Later
// menu choices change the session's gate caller, never this one.
GateCaller GateRequestOf(GateCaller atOpen);

// The session's gate caller after an accepted entry at a gate opened for
// `request`: only the clock-in terminal's own gate tells it to run its
// absence processing; any other gate leaves the state as it is.
GateCaller GateCallerAfterAccept(GateCaller request, GateCaller now);

} // namespace kq
