#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace kq {

// Bits of a day status word.
enum DayBit : std::int32_t {
    kMorningOn = 1,
    kMorningLate = 2,
    kMorningOff = 4,
    kMorningEarly = 8,
    kAfternoonOn = 16,
    kAfternoonLate = 32,
    kAfternoonOff = 64,
    kAfternoonEarly = 128,
    kMorningAbsent = 256,
    kAfternoonAbsent = 512,
};

// The decoder's outputs in the original's layout: flags[0] is the word,
// flags[1..10] one per bit 0..9, flags[11] and flags[12] the morning and
// afternoon missing-punch counts.
using DayFlags = std::array<std::int32_t, 13>;

struct DayStatus final
{
    DayFlags flags{};
    QString text;

    std::int32_t Flag(int index) const { return flags[static_cast<size_t>(index)]; }
    std::int32_t MorningMissing() const { return flags[11]; }
    std::int32_t AfternoonMissing() const { return flags[12]; }
};

DayStatus DecodeDayStatus(std::int32_t word);

} // namespace kq
