/*
 * Reads and writes fixed-width fields in record buffers, building each value byte by byte, so
 * results do not depend on the host's byte order or alignment.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstring>

namespace kq {

// Little-endian integers and IEEE doubles at byte offsets of a record buffer.
// Callers keep offsets inside the buffer; the record layouts fix them.

inline std::uint32_t GetU32(QByteArrayView b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline std::int32_t GetI32(QByteArrayView b, qsizetype at)
{
    // Bytes FF FF FF FF give 0xFFFFFFFF, which the cast turns into -1.
    return static_cast<std::int32_t>(GetU32(b, at));
}

inline std::int16_t GetI16(QByteArrayView b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

inline void PutU32(QByteArray &b, qsizetype at, std::uint32_t v)
{
    auto *p = reinterpret_cast<unsigned char *>(b.data() + at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void PutI32(QByteArray &b, qsizetype at, std::int32_t v)
{
    PutU32(b, at, static_cast<std::uint32_t>(v));
}

inline void PutI16(QByteArray &b, qsizetype at, std::int16_t v)
{
    auto *p = reinterpret_cast<unsigned char *>(b.data() + at);
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
}

inline double GetF64(QByteArrayView b, qsizetype at)
{
    std::uint64_t bits = 0;
    // Going from byte 7 down to byte 0 puts byte at+7 in the top eight bits, so the eight bytes
    // are read as a little-endian 64-bit pattern.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(b[at + i]);
    double v;
    // memcpy moves the bit pattern into the double unchanged, which is the standard way to
    // reinterpret bits as IEEE.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void PutF64(QByteArray &b, qsizetype at, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        b[at + i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

inline void PutBytes(QByteArray &b, qsizetype at, const QByteArray &field)
{
    // Nothing is checked here: the whole field is copied, so the caller must keep at +
    // field.size() within b.
    std::memcpy(b.data() + at, field.constData(), static_cast<size_t>(field.size()));
}

} // namespace kq
