/*
 * Checks two small text stores: remarks appended to one byte file and addressed by a packed
 * pointer, and the notice kept as a single quoted line. The remark tests trace the pointer
 * arithmetic and damaged pointers; the notice tests cover creating a missing file, a round trip
 * and the edge cases of the line parser.
 */
#include "core/records/Codepage.h"
#include "core/records/Notice.h"
#include "core/records/Remarks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

TEST(Remarks, AppendAndRead)
{
    test::TempDir dir;
    RemarksFile f(dir.path());
    ASSERT_TRUE(f.Open().ok());
    auto first = f.Append(QStringLiteral("@上班"));
    ASSERT_TRUE(first.ok());
    // A pointer packs the one-based byte start times 100 plus the length in characters: "@上班"
    // starts at byte 1 and has 3 characters, so 103.
    EXPECT_EQ(*first, 103);
    auto second = f.Append(QStringLiteral("病假 sick"));
    ASSERT_TRUE(second.ok());
    // The first remark took 5 bytes (one for @, two per Chinese character), so the second starts
    // at byte 6 and has 7 characters.
    EXPECT_EQ(*second, 600 + 7);
    auto empty = f.Append(QString());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, 1500);
    EXPECT_EQ(f.Read(*first), QStringLiteral("@上班"));
    EXPECT_EQ(f.Read(*second), QStringLiteral("病假 sick"));
    EXPECT_EQ(f.Read(*empty), QString());
    EXPECT_EQ(f.Read(0), QString());
    EXPECT_EQ(f.Read(-5), QString());
    EXPECT_EQ(dir.read(QStringLiteral("KQ_BZ.DAT")), EncodeText(QStringLiteral("@上班病假 sick")));
}

TEST(Remarks, LimitsAndDamagedPointers)
{
    test::TempDir dir;
    RemarksFile f(dir.path());
    ASSERT_TRUE(f.Open().ok());
    EXPECT_TRUE(f.Append(QString(99, u'字')).ok());
    auto tooLong = f.Append(QString(100, u'a'));
    EXPECT_FALSE(tooLong.ok());
    EXPECT_EQ(dir.read(QStringLiteral("KQ_BZ.DAT")).size(), 198) << "a refused remark writes nothing";
    // A pointer past the end, or one whose text runs past it.
    EXPECT_EQ(f.Read(100000 * 100 + 5), QString());
    // Byte 197 starts the last two-byte character; the 50 characters asked for are cut short at
    // the end of the file.
    EXPECT_EQ(f.Read(197 * 100 + 50), QStringLiteral("字"));
    // A pointer into the middle of a double-byte character reads garbage, not a crash.
    EXPECT_FALSE(f.Read(2 * 100 + 3).isEmpty());
    EXPECT_GT(kMaxRemarkPosition * 100 + 99, 2147483647LL - 100);
    EXPECT_LE(kMaxRemarkPosition * 100 + 99, 2147483647LL);
}

TEST(Notice, MissingFileIsCreatedWithThreeSpaces)
{
    test::TempDir dir;
    auto text = LoadNotice(dir.path());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, QString());
    EXPECT_EQ(dir.read(QStringLiteral("KQ_GS.DAT")), QByteArray("\"   \"\r\n"));
}

TEST(Notice, WriteAndReadBack)
{
    test::TempDir dir;
    ASSERT_TRUE(WriteNotice(dir.path(), QStringLiteral("欢迎 welcome")).ok());
    EXPECT_EQ(dir.read(QStringLiteral("KQ_GS.DAT")),
              QByteArray("\"") + EncodeText(QStringLiteral("欢迎 welcome")) + QByteArray("\"\r\n"));
    EXPECT_EQ(*LoadNotice(dir.path()), QStringLiteral("欢迎 welcome"));

    // The parser stops at the first closing quote, so an inner quote ends the text early.
    EXPECT_EQ(ParseNoticeLine("\"say \"hi\"\"\r\n"), QStringLiteral("say "));
    EXPECT_EQ(ParseNoticeLine("\" \"\r\nsecond"), QStringLiteral(" "));
    EXPECT_EQ(ParseNoticeLine("\"unterminated"), QStringLiteral("unterminated"));
    EXPECT_EQ(ParseNoticeLine(""), QString());
    EXPECT_FALSE(ParseNoticeLine("\"\xFF\xFF\"").isEmpty());
}
