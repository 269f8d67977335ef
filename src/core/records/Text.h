#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kq {

// Removes every UTF-16 code unit of 32 or less (spaces, NUL and control
// characters). The full-width space U+3000 stays.
QString StripSpaces(const QString &text);

// Control characters become spaces, runs of spaces become one, and the text
// is trimmed of spaces at both ends.
QString NormalizeSpaces(const QString &text);

// True when the path names an ordinary (not hidden) file, or when a path
// ending in a separator names a directory holding at least one such file.
bool FileExists(const QString &path);

// The value of a number typed into a box: the leading numeric value, blanks
// ignored, 0 when there is none.
double LeadingNumber(const QString &text);

// A typed number rounded half to even into 16 bits; nullopt when it lies
// outside the 16-bit range.
std::optional<std::int16_t> TypedInt16(const QString &text);

// Rounds half to even, as the boxes of the original program did.
double RoundHalfEven(double value);

// A time of day as H:MM or H:MM:SS (24-hour form, trailing spaces ignored),
// in seconds since midnight; nullopt when the text is no such time.
std::optional<int> ParseTimeOfDay(const QString &text);

} // namespace kq
