/*
 * Tests the fixed 3500-byte attendance record and the file made of such records. The record tests
 * pin each table to its byte offset, check that bytes the record does not interpret survive a
 * rewrite, and check the year stamps kept behind the "KQY1" marker. The file tests cover a year
 * change, where PrepareMonthForWrite copies the old month into the yearly archive
 * KQ_JL_<year>.DAT, clears it and stamps the new year, and they show that the archive record is
 * found by staff key. The last tests cover the header time text and how a status word decodes into
 * text and missing halves.
 */
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/DayStatus.h"
#include "core/records/RecordFile.h"
#include "core/records/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

TEST(AttendanceRecord, TablesSitAtTheirOffsets)
{
    AttendanceRecord r;
    r.SetStaffKey(QStringLiteral("100000123456"));
    r.SetRecordDate(DateToSerial(QDate(2003, 9, 1)));
    r.SetStatusWord(31, 12, 0x01020304);
    r.SetRemarkPointer(31, 12, 103);
    r.SetStatusWord(1, 1, 85);
    const QByteArray &b = r.ToBytes();
    ASSERT_EQ(b.size(), 3500);
    // The 12-character key is cut to the 10-byte key field at offset 0.
    EXPECT_EQ(b.mid(0, 10), QByteArray("1000001234"));
    // The record date is a double at offset 10 holding a day serial. Serial 0 is 1899-12-30, so
    // 2003-9-1 is 37865.
    EXPECT_DOUBLE_EQ(GetF64(b, 10), 37865.0);
    // Status words are 32-bit values at 20 + 4 * (day * 13 + month), stored low byte first. Day 31
    // of month 12 gives 20 + 4 * 415 = 1680.
    EXPECT_EQ(b.mid(1680, 4), QByteArray("\x04\x03\x02\x01", 4));
    // Remark pointers use the same indexing from 1684, right after the 32 by 13 status table. Day
    // 31 of month 12 therefore lands at 3344, the last four bytes before the marker at 3348.
    EXPECT_EQ(GetI32(b, 3344), 103);
    EXPECT_EQ(GetI32(b, 20 + 4 * (1 * 13 + 1)), 85);
    EXPECT_EQ(SerialToDate(GetF64(b, 10)), QDate(2003, 9, 1));
    // Out-of-table slots are neither read nor written.
    r.SetStatusWord(32, 1, 5);
    r.SetStatusWord(1, 13, 5);
    EXPECT_EQ(r.StatusWord(32, 1), 0);
    EXPECT_EQ(r.ToBytes(), b);
}

TEST(AttendanceRecord, SpareBytesTravelThroughRewrites)
{
    test::TempDir dir;
    // Record 2 gets a byte pattern in 3376 to 3499, past the year stamps, plus a mark at 18.
    // Record 1 is an empty header.
    QByteArray bytes(3500, '\0');
    for (int i = 3376; i < 3500; ++i)
        bytes[i] = static_cast<char>(i);
    bytes[18] = 'x'; // the reserved integer
    QByteArray file(3500, '\0');
    file += bytes;
    dir.write(QStringLiteral("KQ_JL.DAT"), file);

    AttendanceFile f(dir.path());
    ASSERT_TRUE(f.Open().ok());
    AttendanceRecord r = f.Read(2);
    r.SetStatusWord(3, 4, 16);
    ASSERT_TRUE(f.Write(2, r).ok());
    // Only record 2 was rewritten, and the bytes the record does not interpret must come back
    // unchanged.
    const QByteArray after = dir.read(QStringLiteral("KQ_JL.DAT")).mid(3500);
    EXPECT_EQ(after.mid(3376), bytes.mid(3376));
    EXPECT_EQ(after[18], 'x');
    // Record 9 lies past the end of a two-record file. It reads as an empty record with a blank
    // key, zero words and date serial 0.
    EXPECT_EQ(f.Read(9).StatusWord(3, 4), 0); // beyond the end
    EXPECT_TRUE(StripSpaces(f.Read(9).StaffKey()).isEmpty());
    EXPECT_EQ(SerialToDate(f.Read(9).RecordDate()), QDate(1899, 12, 30));
}

TEST(AttendanceRecord, YearStamps)
{
    AttendanceRecord r;
    // Without the marker every month's year is 0, and StatusWordFor treats 0 as matching any year.
    EXPECT_EQ(r.YearOf(3), 0);
    r.SetStatusWord(5, 3, 1);
    EXPECT_EQ(r.StatusWordFor(5, 3, 2023), 1); // unknown year reads as any year
    r.SetYear(3, 2023);
    EXPECT_EQ(r.ToBytes().mid(3348, 4), QByteArray("KQY1"));
    // Month m's year is a 16-bit value at 3352 + 2 * (m - 1), so March sits at 3356.
    EXPECT_EQ(GetI16(r.ToBytes(), 3352 + 4), 2023);
    EXPECT_EQ(r.YearOf(3), 2023);
    EXPECT_EQ(r.YearOf(4), 0);
    EXPECT_EQ(r.StatusWordFor(5, 3, 2023), 1);
    EXPECT_EQ(r.StatusWordFor(5, 3, 2024), 0);
    // Clearing removes the marker too, zeroing all 28 stamp bytes.
    r.ClearYearStamps();
    EXPECT_EQ(r.YearOf(3), 0);
    EXPECT_EQ(r.ToBytes().mid(3348, 28), QByteArray(28, '\0'));

    // Years written without the marker are not believed.
    QByteArray b = r.ToBytes();
    // A year written into January's slot without the marker still reads as 0.
    PutI16(b, 3352, 1999);
    EXPECT_EQ(AttendanceRecord::FromBytes(b).YearOf(1), 0);
}

TEST(AttendanceFile, NewYearStartsTheMonthAfreshAndKeepsTheOldFile)
{
    test::TempDir dir;
    AttendanceFile f(dir.path());
    ASSERT_TRUE(f.Open().ok());
    AttendanceRecord r;
    r.SetStatusWord(5, 3, 85);
    r.SetRemarkPointer(5, 3, 103);
    r.SetStatusWord(5, 4, 1);
    // With no year yet, month 3 keeps its data and is only stamped 2023.
    ASSERT_TRUE(f.PrepareMonthForWrite(r, 2, 3, 2023).ok());
    EXPECT_EQ(r.StatusWord(5, 3), 85) << "an unknown year is taken over without clearing";
    ASSERT_TRUE(f.Write(2, r).ok());

    AttendanceRecord again = f.Read(2);
    // Moving to 2024 clears month 3's status word and remark pointer, leaves month 4 untouched and
    // writes the record back.
    ASSERT_TRUE(f.PrepareMonthForWrite(again, 2, 3, 2024).ok());
    EXPECT_EQ(again.StatusWord(5, 3), 0);
    EXPECT_EQ(again.RemarkPointer(5, 3), 0);
    EXPECT_EQ(again.StatusWord(5, 4), 1);
    EXPECT_EQ(again.YearOf(3), 2024);
    EXPECT_EQ(f.Read(2).ToBytes(), again.ToBytes()) << "the cleared and stamped month is on the disk";
    // The old month goes to record 2 of KQ_JL_2023.DAT, so the archive is two records long, 7000
    // bytes.
    const QByteArray archived = dir.read(QStringLiteral("KQ_JL_2023.DAT"));
    ASSERT_EQ(archived.size(), 7000);
    EXPECT_EQ(AttendanceRecord::FromBytes(archived.mid(3500)).StatusWord(5, 3), 85);

    // A second year change keeps the archive that is already there and
    // writes the month as it now stands into the member's record of it.
    dir.write(QStringLiteral("KQ_JL_2023.DAT"), "kept");
    AttendanceRecord third = f.Read(2);
    third.SetYear(3, 2023);
    third.SetStatusWord(5, 3, 85);
    ASSERT_TRUE(f.Write(2, third).ok());
    ASSERT_TRUE(f.PrepareMonthForWrite(third, 2, 3, 2024).ok());
    const QByteArray kept = dir.read(QStringLiteral("KQ_JL_2023.DAT"));
    EXPECT_TRUE(kept.startsWith("kept"));
    ASSERT_EQ(kept.size(), 7000);
    EXPECT_EQ(AttendanceRecord::FromBytes(kept.mid(3500)).StatusWord(5, 3), 85);
}

// After a compaction the members' records no longer stand at the numbers
// they have in a yearly archive: each month still goes to the member's own
// record there, found by key, however many moves one file makes, and also
// when another hand has since moved records of the archive.
TEST(AttendanceFile, MovesFindEachMembersArchiveRecordByItsKey)
{
    test::TempDir dir;
    // A member with one status word on day 7 of the given month, stamped with that month's year.
    const auto member = [](const QString &key, int month, int year, std::int32_t word) {
        AttendanceRecord r;
        r.SetStaffKey(key);
        r.SetYear(month, year);
        r.SetStatusWord(7, month, word);
        return r;
    };
    {
        // The archive as an earlier run left it, before the compaction.
        RecordFile archive(AttendanceFile::ArchivePathIn(dir.path(), 2023), kAttendanceRecordLength);
        ASSERT_TRUE(archive.Open().ok());
        ASSERT_TRUE(archive.Write(1, AttendanceRecord().ToBytes()).ok());
        const char16_t *keys[] = {u"C", u"B", u"X", u"A"};
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(archive.Write(i + 2, member(QString::fromUtf16(keys[i]), 1, 2023, 1).ToBytes()).ok());
    }
    AttendanceFile f(dir.path());
    ASSERT_TRUE(f.Open().ok());
    // The current file gets a header, then A to E at records 2 to 6, each with months 3 and 4 of
    // 2023. Month 3's word is 100 + i and month 4's is 200 + i.
    ASSERT_TRUE(f.Write(1, AttendanceRecord()).ok());
    const QStringList members = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                 QStringLiteral("D"), QStringLiteral("E")};
    for (int i = 0; i < members.size(); ++i) {
        AttendanceRecord r = member(members[i], 3, 2023, 100 + i);
        r.SetYear(4, 2023);
        r.SetStatusWord(7, 4, 200 + i);
        ASSERT_TRUE(f.Write(i + 2, r).ok());
    }
    const auto archived = [&dir](int n) {
        const QByteArray bytes = dir.read(QStringLiteral("KQ_JL_2023.DAT"));
        return AttendanceRecord::FromBytes(
            bytes.mid(qsizetype(n - 1) * kAttendanceRecordLength, kAttendanceRecordLength));
    };
    // Moving month 3 to 2024 for every member copies each member's old month into the archive
    // record that has the same key.
    for (int i = 0; i < members.size(); ++i) {
        AttendanceRecord r = f.Read(i + 2);
        ASSERT_TRUE(f.PrepareMonthForWrite(r, i + 2, 3, 2024).ok()) << i;
    }
    // A at 5, B at its own number 3, C at 2; D and E, not in the archive,
    // each get a record of their own at the end.
    const struct
    {
        int record;
        const char16_t *key;
        std::int32_t month3;
    } want[] = {{2, u"C", 102}, {3, u"B", 101}, {4, u"X", 0}, {5, u"A", 100}, {6, u"D", 103}, {7, u"E", 104}};
    // Seven records: the header, the four already there, and D and E appended.
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JL_2023.DAT")).size(), 7 * kAttendanceRecordLength);
    for (const auto &w : want) {
        EXPECT_EQ(StripSpaces(archived(w.record).StaffKey()), QString::fromUtf16(w.key)) << w.record;
        EXPECT_EQ(archived(w.record).StatusWord(7, 3), w.month3) << w.record;
    }
    // A's January from the earlier run remains beside the March just copied.
    EXPECT_EQ(archived(5).StatusWord(7, 1), 1) << "the member's other months stay";

    // Another hand swaps A and D in the archive: the next move of A's month
    // finds A where it now stands.
    {
        RecordFile archive(AttendanceFile::ArchivePathIn(dir.path(), 2023), kAttendanceRecordLength);
        ASSERT_TRUE(archive.Open().ok());
        const QByteArray a = archive.Read(5);
        const QByteArray d = archive.Read(6);
        ASSERT_TRUE(archive.Write(5, d).ok());
        ASSERT_TRUE(archive.Write(6, a).ok());
    }
    // Record 2 of the current file is A. Moving its April finds A at archive record 6 after the
    // swap.
    AttendanceRecord a = f.Read(2);
    ASSERT_TRUE(f.PrepareMonthForWrite(a, 2, 4, 2024).ok());
    EXPECT_EQ(StripSpaces(archived(6).StaffKey()), QStringLiteral("A"));
    EXPECT_EQ(archived(6).StatusWord(7, 4), 200);
    EXPECT_EQ(archived(6).StatusWord(7, 3), 100);
    EXPECT_EQ(archived(5).StatusWord(7, 4), 0) << "D's record is not A's";
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JL_2023.DAT")).size(), 7 * kAttendanceRecordLength);
}

TEST(AttendanceRecord, HeaderTimeText)
{
    // Whole values show no decimals and fractions show at most two. 86399.996 shows as 86399.99,
    // dropping the third decimal instead of rounding up to 86400.
    EXPECT_EQ(SingleText(29100.0), QStringLiteral("29100"));
    EXPECT_EQ(SingleText(29100.25), QStringLiteral("29100.25"));
    EXPECT_EQ(SingleText(86399.996), QStringLiteral("86399.99"));
    EXPECT_EQ(SingleText(0.0), QStringLiteral("0"));
}

TEST(DecodeDayStatus, Examples)
{
    struct Case
    {
        std::int32_t word;
        const char16_t *text;
        int morning, afternoon;
    };
    // 85 = 1 + 4 + 16 + 64 decodes to no faults and nothing missing, while 0 means the whole day
    // is missing, each half counting 2. A word with only bits 11 and 21 set decodes as 0 does. 86
    // = 2 + 4 + 16 + 64 has the value 2 where 85 has 1, and reads as late in the morning.
    const Case cases[] = {
        {0, u"全天空缺", 2, 2},
        {1 << 10 | 1 << 20, u"全天空缺", 2, 2},
        {85, u"", 0, 0},
        {86, u"上午迟到/", 0, 0},
        {5, u"下午空缺/", 0, 2},
        {80, u"上午空缺/", 0, 0},
        {81, u"上午下班空缺/", 1, 0},
        {153, u"上午早退/下午早退/", 0, 0},
        {768, u"上午缺勤/下午缺勤", 0, 0},
        {512, u"上午空缺/下午缺勤", 0, 0},
        {256 | 1 | 4, u"上午缺勤/下午空缺/", 0, 2},
        {3 | 4 | 16 | 64, u"上午迟到/", 0, 0},
        {4 | 16 | 64, u"上午上班空缺/", 1, 0},
        {1, u"上午下班空缺/下午空缺/", 1, 2},
        {1 | 4 | 64, u"下午上班空缺/", 0, 1},
        {1 | 4 | 32, u"下午迟到/下午下班空缺/", 0, 1},
    };
    for (const Case &c : cases) {
        const DayStatus s = DecodeDayStatus(c.word);
        EXPECT_EQ(s.text, QString::fromUtf16(c.text)) << c.word;
        EXPECT_EQ(s.MorningMissing(), c.morning) << c.word;
        EXPECT_EQ(s.AfternoonMissing(), c.afternoon) << c.word;
        // flags[0] keeps the raw word and Flag(k) is bit k - 1, so Flag(1) is the lowest bit.
        EXPECT_EQ(s.flags[0], c.word);
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ(s.Flag(k), (c.word >> (k - 1)) & 1) << c.word << " flag " << k;
    }
}
