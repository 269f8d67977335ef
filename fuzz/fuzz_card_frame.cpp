// What the card reader's port delivers: any block of bytes, of any length.

#include "FuzzSupport.h"

#include "core/records/CardFrame.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    if (const std::optional<QString> number = CardNumberFromFrame(bytes)) {
        // A number the terminal can look up: digits, at most 10 of them.
        fuzz::Require(!number->isEmpty() && number->size() <= 10);
        for (const QChar c : *number)
            fuzz::Require(c.isDigit());
    }
    return 0;
}
