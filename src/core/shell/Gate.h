#pragma once

#include <QString>

namespace kq {

enum class GateOutcome {
    Refused,  // a non-empty wrong entry: beep, the gate turns red, the menu is usable again
    BackOut,  // an empty entry while a password is stored: the caller closes
    Accepted, // the caller goes on (the clock-in terminal runs its absence processing)
};

// The work password check: blanks are ignored on both sides, letter case
// counts. An empty entry passes while no password is stored.
GateOutcome CheckGate(const QString &typed, const QString &storedPassword);

// The window a gate answers, fixed when the gate opens: the gate caller's
// number at that moment (2 for the clock-in terminal, also when it asks as
// -2). Later menu choices change the session's number, never this one.
int GateRequestOf(int gateCallerAtOpen);

// The session's gate state after an accepted entry at a gate opened for
// `request`: only the clock-in terminal's own gate tells it to run its
// absence processing (20); any other gate leaves the state as it is.
int GateCallerAfterAccept(int request, int gateCallerNow);

} // namespace kq
