#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kq {

// The card reader's line: 9600 baud, 8 data bits, no parity, 1 stop bit,
// raw bytes. Once 7 or more bytes wait, every waiting byte is handed to
// `onBlock` in one block.
class SerialLink
{
public:
    virtual ~SerialLink() = default;
    virtual bool Open(const QString &device) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void DiscardInput() = 0;

    std::function<void(const QByteArray &block)> onBlock;
};

} // namespace kq
