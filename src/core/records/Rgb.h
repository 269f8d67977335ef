#pragma once

#include <algorithm>
#include <cstdint>

namespace kq {

// A colour as the original stored it: components 0..255, a computed
// component above 255 counting as 255.
struct Rgb final
{
    int r = 0;
    int g = 0;
    int b = 0;

    static Rgb Clamped(int r, int g, int b)
    {
        return {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    }
    // The packed value r + 256 g + 65536 b, on which colours are ORed.
    std::uint32_t Packed() const
    {
        return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
    }
    static Rgb FromPacked(std::uint32_t v)
    {
        return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    }
    Rgb Or(Rgb other) const { return FromPacked(Packed() | other.Packed()); }
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

} // namespace kq
