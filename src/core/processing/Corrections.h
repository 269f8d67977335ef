#pragma once

#include "core/records/DayStatus.h"

#include <QString>

namespace kq {

// A remark that begins with one of three prefixes makes the summary count
// part of the day as attended on time; the status word itself never changes.
enum class Correction {
    None,
    Morning,   // "@上"
    Afternoon, // "@下"
    WholeDay,  // "@@"
};

// Compares the first two characters of the stored remark exactly: only the
// ASCII at sign counts, the full-width "＠" of the window's note does not.
Correction CorrectionOf(const QString &remark);
// "@上", "@下", "@@", or the empty text.
QString CorrectionPrefix(Correction correction);

// A stored remark whose first character is the at sign opens read-only.
bool IsLockedRemark(const QString &remark);

// The day's flags as the summary counts them: the corrected half days get
// both punches on time and lose their late, early and absent flags. The word,
// the missing counts and the status text are left as decoded.
DayFlags ApplyCorrection(DayFlags flags, Correction correction);

} // namespace kq
