/*
 * Tests the text helpers used for record fields. These cover space stripping and collapsing, an
 * ordinary-file check, lenient 16-bit number parsing, time-of-day parsing, and fixed-width
 * encoding and decoding in a double-byte code page. Each test feeds literal inputs and compares
 * against expected outputs, with tables for the parsers.
 */
#include "core/records/Codepage.h"
#include "core/records/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

TEST(StripSpaces, RemovesEveryCodeUnitUpToSpace)
{
    EXPECT_EQ(StripSpaces(QStringLiteral(" 10 01\t")), QStringLiteral("1001"));
    // NUL and every other code unit up to U+0020 is removed, including tab and CR/LF.
    EXPECT_EQ(StripSpaces(QString(5, QChar(0))), QString());
    EXPECT_EQ(StripSpaces(QStringLiteral("    ")), QString());
    EXPECT_EQ(StripSpaces(QStringLiteral("张 三\r\n")), QStringLiteral("张三"));
    // Ideographic space U+3000 lies above U+0020 and is kept.
    EXPECT_EQ(StripSpaces(QStringLiteral("a\u3000b")), QStringLiteral("a\u3000b"));
}

TEST(NormalizeSpaces, CollapsesRunsAndTrims)
{
    EXPECT_EQ(NormalizeSpaces(QStringLiteral("  上午 \t 下午  ")), QStringLiteral("上午 下午"));
    EXPECT_EQ(NormalizeSpaces(QString(4, QChar(0))), QString());
    EXPECT_EQ(NormalizeSpaces(QStringLiteral("a\r\nb")), QStringLiteral("a b"));
    EXPECT_EQ(NormalizeSpaces(QStringLiteral("\u3000x\u3000")), QStringLiteral("\u3000x\u3000"));
}

TEST(FileExists, FindsOrdinaryFilesOnly)
{
    test::TempDir dir;
    const QString dirPath = dir.path() + QStringLiteral("/");
    // A path ending in a slash asks whether the folder holds a visible ordinary file. A dot-file
    // does not count.
    EXPECT_FALSE(FileExists(dirPath));
    dir.write(QStringLiteral(".hidden"), "x");
    EXPECT_FALSE(FileExists(dirPath));
    EXPECT_FALSE(FileExists(dir.file(QStringLiteral(".hidden"))));
    dir.write(QStringLiteral("SX.DAT"), "");
    EXPECT_TRUE(FileExists(dirPath));
    EXPECT_TRUE(FileExists(dir.file(QStringLiteral("SX.DAT"))));
    EXPECT_FALSE(FileExists(dir.path())); // a directory is no ordinary file
    EXPECT_FALSE(FileExists(dir.file(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));
}

TEST(TypedNumbers, LeadingValueRoundedHalfToEven)
{
    struct Case
    {
        const char16_t *text;
        std::optional<std::int16_t> value;
    };
    // Spaces inside the number are dropped and trailing text is ignored. Empty or non-numeric text
    // gives 0, halves round to even, and exponent and &H hex forms are accepted. Results outside
    // the int16 range give nullopt.
    const Case cases[] = {
        {u"25", 25},
        {u" 2 5 ", 25},
        {u"7级", 7},
        {u"", 0},
        {u"abc", 0},
        {u"2.5", 2},
        {u"3.5", 4},
        {u"-2.5", -2},
        {u"10.49", 10},
        {u"32767", 32767},
        {u"-32768", -32768},
        {u"32768", std::nullopt},
        {u"-32769", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"1e3", 1000},
        {u"&H10", 16},
        {u"+8", 8},
        {u".5", 0},
        {u"1e999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypedInt16(QString::fromUtf16(c.text)), c.value)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(TimeOfDay, AcceptsHourMinuteAndSeconds)
{
    struct Case
    {
        const char16_t *text;
        std::optional<int> seconds;
    };
    // Hours must be 0 to 23 and minutes and seconds below 60. Seconds are optional, trailing
    // spaces are allowed, and the result is seconds since midnight.
    const Case cases[] = {
        {u"8:00", 8 * 3600},           {u"12:00:30", 12 * 3600 + 30},
        {u"18:00    ", 18 * 3600},     {u"0:00", 0},
        {u"23:59:59", 86399},          {u"24:00", std::nullopt},
        {u"8:60", std::nullopt},       {u"8", std::nullopt},
        {u"", std::nullopt},           {u"a:00", std::nullopt},
        {u"8:00:00:00", std::nullopt}, {u"-1:00", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseTimeOfDay(QString::fromUtf16(c.text)), c.seconds)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(Codepage, FieldsArePaddedAndCutAtCharacterBoundaries)
{
    EXPECT_EQ(EncodeField(QStringLiteral("ab"), 5), QByteArray("ab   "));
    // 张 is two bytes: five of them do not fit 9 bytes, four do, and the
    // odd byte left over becomes a space rather than half a character.
    const QByteArray name = EncodeField(QStringLiteral("张三李四王"), 9);
    EXPECT_EQ(name.size(), 9);
    EXPECT_EQ(DecodeText(name), QStringLiteral("张三李四 "));
    // "a" takes one byte and 张 needs two, so it is dropped and the field is padded.
    EXPECT_EQ(EncodeField(QStringLiteral("a张"), 2), QByteArray("a "));
    EXPECT_EQ(EncodeField(QString(), 3), QByteArray("   "));
}

TEST(Codepage, DecodesGarbageWithoutLosingFieldBoundaries)
{
    EXPECT_EQ(DecodeText(QByteArray("\xD5\xC5", 2)), QStringLiteral("张"));
    // A lone lead byte at the end of a field does not eat the next field.
    const QString half = DecodeText(QByteArray("a\xD5", 2));
    EXPECT_EQ(half.at(0), u'a');
    ASSERT_EQ(half.size(), 2);
    EXPECT_EQ(half.at(1), QChar(0xFFFD));
    // NUL bytes decode to characters that StripSpaces then removes.
    EXPECT_EQ(StripSpaces(DecodeText(QByteArray(4, '\0'))), QString());
    // One single-byte and two double-byte characters in five bytes count as three characters.
    EXPECT_EQ(CharacterCount(QByteArray("@\xD5\xC5\xC8\xFD", 5)), 3);
}
