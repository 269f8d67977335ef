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

// The gate's caller state after an accepted entry: the clock-in terminal
// (2, also as -2) is told to run its absence processing with 20.
int GateCallerAfterAccept(int gateCaller);

} // namespace kq
