#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kq::staff {

// The card number of a reader block as decimal text (bytes 3 to 6,
// big-endian); nothing for a block shorter than a frame or a number that
// does not fit a signed 32-bit integer.
std::optional<QString> CardNumberOfBlock(const QByteArray &block);

} // namespace kq::staff
