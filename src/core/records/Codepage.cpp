#include "core/records/Codepage.h"

#include "core/records/Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kq {

static bool IsLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

QByteArray EncodeText(const QString &text)
{
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    encoder.resetState();
    QByteArray out = encoder.encode(text);
    return out;
}

qsizetype ByteLengthOfCharacters(QByteArrayView bytes, int characters)
{
    qsizetype i = 0;
    for (int c = 0; c < characters && i < bytes.size(); ++c) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        i += (IsLeadByte(b) && i + 1 < bytes.size()) ? 2 : 1;
    }
    return i;
}

bool HoldsWholeCharacters(QByteArrayView bytes, int characters)
{
    qsizetype i = 0;
    for (int c = 0; c < characters; ++c) {
        if (i >= bytes.size())
            return false;
        i += IsLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
    }
    return i <= bytes.size();
}

int CharacterCount(QByteArrayView bytes)
{
    int count = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        i += (IsLeadByte(b) && i + 1 < bytes.size()) ? 2 : 1;
        ++count;
    }
    return count;
}

QByteArray EncodeField(const QString &text, int width)
{
    QByteArray bytes = EncodeText(text);
    if (bytes.size() > width) {
        // Walk whole characters and stop before one that would not fit.
        qsizetype cut = 0;
        while (cut < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[cut]);
            const qsizetype len = (IsLeadByte(b) && cut + 1 < bytes.size()) ? 2 : 1;
            if (cut + len > width)
                break;
            cut += len;
        }
        bytes.truncate(cut);
    }
    bytes.append(QByteArray(width - bytes.size(), ' '));
    return bytes;
}

QString DecodeText(QByteArrayView bytes)
{
    // A lead byte cut off by the end of the field is half a character: it
    // reads as U+FFFD instead of vanishing.
    qsizetype i = 0;
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Staff numbers, times and padding are plain ASCII: no converter needed.
    if (ascii)
        return QString::fromLatin1(bytes.data(), bytes.size());
    bool dangling = false;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsLeadByte(b) && i + 1 == bytes.size())
            dangling = true;
        i += IsLeadByte(b) ? 2 : 1;
    }
    // Looking the converter up by name costs more than decoding a field:
    // build it once per thread and start every field from a fresh state.
    thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    decoder.resetState();
    QString out = decoder.decode(dangling ? bytes.first(bytes.size() - 1) : bytes);
    if (dangling)
        out.append(QChar(QChar::ReplacementCharacter));
    return out;
}

QString DecodeStrippedText(QByteArrayView bytes)
{
    qsizetype kept = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80)
            return StripSpaces(DecodeText(bytes));
        kept += b > 32 ? 1 : 0;
    }
    QString out(kept, Qt::Uninitialized);
    QChar *to = out.data();
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 32)
            *to++ = QLatin1Char(c);
    }
    return out;
}

} // namespace kq
