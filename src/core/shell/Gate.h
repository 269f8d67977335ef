#pragma once

#include <QString>

#include <array>

namespace kq {

// Where the program stands: the function window the main menu opened last
// (the one the password gate answers), or, while the clock-in terminal is
// loaded, the terminal's own state.
enum class MenuState {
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
inline constexpr std::array<MenuState, 5> kMenuWindows{
    MenuState::Terminal, MenuState::Processing, MenuState::Summary, MenuState::Staff, MenuState::SysDef};

// The terminal takes no punches and may only shut the computer down.
constexpr bool IsStopState(MenuState c)
{
    return c == MenuState::TerminalStopped || c == MenuState::TerminalAsksGate;
}

enum class GateOutcome {
    Refused,  // a non-empty wrong entry: beep, the gate turns red, the menu is usable again
    BackOut,  // an empty entry while a password is stored: the caller closes
    Accepted, // the caller goes on (the clock-in terminal runs its absence processing)
};

// Why a gate is open.
enum class GatePurpose {
    Enter,      // a function window, or the terminal's absence processing, waits behind it
    LeaveKiosk, // a terminal nobody attends is being left
};

// What a gate does with an answer.
struct GateReply final
{
    bool beep = false;
    bool turnsRed = false; // and waits for another try
    bool closes = true;
    bool enableMenu = false; // the main menu is usable again
    bool passed = false;     // the work password was given
};

// A window waits behind the gate until the password or a back-out; a kiosk
// terminal being left goes on at any answer but the password, and the menu
// under it stays shut.
GateReply ReplyTo(GatePurpose purpose, GateOutcome outcome);

// Escape answers the gate as an empty entry does only where backing out
// loses nothing: leaving a kiosk terminal.
bool EscapeBacksOut(GatePurpose purpose);

// The work password check: blanks are ignored on both sides, letter case
// counts. An empty entry passes while no password is stored.
GateOutcome CheckGate(const QString &typed, const QString &storedPassword);

// The window a gate answers, fixed when the gate opens: the session's gate
// caller at that moment, the terminal also when it asks at its exit. Later
// menu choices change the session's gate caller, never this one.
MenuState GateRequestOf(MenuState atOpen);

// The session's gate caller after an accepted entry at a gate opened for
// `request`: only the clock-in terminal's own gate tells it to run its
// absence processing; any other gate leaves the state as it is.
MenuState MenuStateAfterGate(MenuState request, MenuState now);

} // namespace kq
