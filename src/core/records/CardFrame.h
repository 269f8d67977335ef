#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kq {

// The card number of a reader block as decimal text: bytes 3 to 6,
// big-endian. Nothing for a block shorter than a frame, or when byte 3 is
// 0x80 or more (the number would not fit the signed 32 bits readers use).
std::optional<QString> CardNumberFromFrame(const QByteArray &block);

} // namespace kq
