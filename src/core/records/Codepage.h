#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kq {

// Texts of the data files are code page 936 (GBK).

// Encodes a text into exactly `width` bytes: cut at a character boundary
// (never half a double-byte character) and padded with spaces.
QByteArray EncodeField(const QString &text, int width);

// Encodes a text without a width limit.
QByteArray EncodeText(const QString &text);

// Decodes bytes with a fresh decoder, so nothing carries over from one field
// to the next. Invalid bytes become U+FFFD; NUL bytes stay as U+0000, which
// StripSpaces removes.
QString DecodeText(QByteArrayView bytes);

// StripSpaces(DecodeText(bytes)) in one step: plain ASCII (staff numbers
// nearly always are) is copied without the converter or a second string.
QString DecodeStrippedText(QByteArrayView bytes);

// The number of characters in code page 936 bytes: a lead byte 0x81 to 0xFE
// followed by a byte starts a two-byte character, every other byte is one.
int CharacterCount(QByteArrayView bytes);
// Whether `bytes` begin with `characters` whole characters: none of them cut
// off by the end, a lead byte without its second byte included.
bool HoldsWholeCharacters(QByteArrayView bytes, int characters);

// The byte length of the first `characters` characters of the bytes.
qsizetype ByteLengthOfCharacters(QByteArrayView bytes, int characters);

} // namespace kq
