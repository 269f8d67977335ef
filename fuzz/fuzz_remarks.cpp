// KQ_BZ.DAT and the pointers into it: the first four bytes are a pointer as
// an attendance record holds it, the rest is the remarks file.

#include "FuzzSupport.h"

#include "core/records/Remarks.h"

#include <cstring>

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::int32_t pointer = 0;
    if (size >= 4) {
        std::memcpy(&pointer, data, 4);
        data += 4;
        size -= 4;
    }
    fuzz::WriteScratch(QStringLiteral("KQ_BZ.DAT"), fuzz::Bytes(data, size));
    RemarksFile remarks(fuzz::ScratchDir());
    if (!remarks.OpenReadOnly())
        return 0;
    const QString text = remarks.Read(pointer);
    // A pointer names at most 99 characters; each decodes to one or two
    // UTF-16 units at most.
    fuzz::Require(text.size() <= 2 * kMaxRemarkCharacters);
    for (std::int32_t p :
         {1, 99, 100, 101, 199, static_cast<std::int32_t>(size) * 100 + 99,
          std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()})
        (void)remarks.Read(p);
    return 0;
}
