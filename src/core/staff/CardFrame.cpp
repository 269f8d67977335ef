/*
 * Extracts a reader block's card number from bytes 3 to 6, big-endian, as decimal text.
 */
#include "core/staff/CardFrame.h"

#include <cstdint>

namespace kq::staff {

std::optional<QString> CardNumberOfBlock(const QByteArray &block)
{
    // A set high bit in byte 3 would exceed 2^31-1, so such a block gives nothing; bytes 00 01 02
    // 03 give "66051".
    if (block.size() < 7 || static_cast<unsigned char>(block[3]) >= 0x80)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 3; i <= 6; ++i)
        value = (value << 8) | static_cast<unsigned char>(block[i]);
    return QString::number(value);
}

} // namespace kq::staff
