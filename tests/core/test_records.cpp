/*
 * Tests the fixed-width byte layouts of the 214-byte system parameter record and the 122-byte
 * staff record, and how their files are loaded and saved. DefaultParams gives a filled record.
 * Tests encode it with ToBytes, read fixed offsets with mid and GetI16, and decode it again with
 * FromBytes. The file tests work in a fresh TempDir. They write or damage SYS_KQ.DAT or RD_XX.DAT,
 * call LoadSysParams, SaveSysParams or StaffFile, then compare both the returned record and the
 * bytes left on disk.
 */
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kq;

namespace {
// Gives every text and 16-bit field its own value, so a field written at the wrong offset shows up
// in the layout checks.
SysParamRecord DefaultParams()
{
    SysParamRecord r;
    r.userName = QStringLiteral("示范单位");
    r.workPassword = QStringLiteral("Abc");
    r.storagePath = QStringLiteral("/srv/kq");
    r.databaseName = QStringLiteral("DATA");
    r.cutoffDay = 25;
    r.morningOn = QStringLiteral("8:00");
    r.morningOff = QStringLiteral("12:00");
    r.afternoonOn = QStringLiteral("14:00");
    r.afternoonOff = QStringLiteral("18:00");
    // A negative grace reads as camera off, and GraceMinutesAbs gives 10 for it.
    r.graceMinutes = -10;
    // By the cases in DerivedReaders, 600 reads as RestFirst 0 and RestSecond 6.
    r.restDays = 600;
    r.readerPort = 1;
    r.shutdownMinutes = 30;
    return r;
}
} // namespace

// The layout traced here: name 0–19, zero bytes 20–27, password from 28, storage path 68–135,
// database name 136–155, cutoff day 156, the four times in 10-byte fields from 158 to 197, grace
// 198, rest days 204, port 206 and shutdown 208, for 214 bytes in all.
TEST(SysParam, FieldsSitAtTheirOffsets)
{
    const QByteArray b = DefaultParams().ToBytes();
    ASSERT_EQ(b.size(), 214);
    EXPECT_EQ(b.mid(0, 20), EncodeField(QStringLiteral("示范单位"), 20));
    // Text fields are padded with spaces to their width, so "Abc" takes ten bytes.
    EXPECT_EQ(b.mid(28, 10), QByteArray("Abc       "));
    EXPECT_EQ(b.mid(68, 7), QByteArray("/srv/kq"));
    EXPECT_EQ(b.mid(136, 20), QByteArray("DATA                "));
    EXPECT_EQ(GetI16(b, 156), 25);
    EXPECT_EQ(b.mid(158, 10), QByteArray("8:00      "));
    EXPECT_EQ(b.mid(188, 10), QByteArray("18:00     "));
    EXPECT_EQ(GetI16(b, 198), -10);
    EXPECT_EQ(GetI16(b, 204), 600);
    EXPECT_EQ(GetI16(b, 206), 1);
    EXPECT_EQ(GetI16(b, 208), 30);
    // Bytes 20 to 27 belong to no field and stay zero, unlike the space padding of the text
    // fields.
    EXPECT_EQ(b.mid(20, 8), QByteArray(8, '\0'));

    const SysParamRecord back = SysParamRecord::FromBytes(b);
    // FromBytes keeps the padding, so the text is compared only after StripSpaces.
    EXPECT_EQ(StripSpaces(back.workPassword), QStringLiteral("Abc"));
    // Decoding and re-encoding gives back identical bytes.
    EXPECT_EQ(back.ToBytes(), b);
}

TEST(SysParam, DerivedReaders)
{
    SysParamRecord r;
    struct Case
    {
        std::int16_t rest;
        int first, second;
    };
    // The four cases give RestFirst and RestSecond for 600, 6, 0 and 403; for example, 403 gives 3
    // and 4.
    for (const Case c : {Case{600, 0, 6}, Case{6, 6, 0}, Case{0, 0, 0}, Case{403, 3, 4}}) {
        r.restDays = c.rest;
        EXPECT_EQ(r.RestFirst(), c.first);
        EXPECT_EQ(r.RestSecond(), c.second);
    }
    r.graceMinutes = -10;
    EXPECT_EQ(r.GraceMinutesAbs(), 10);
    EXPECT_FALSE(r.CameraOn());
    r.graceMinutes = 10;
    EXPECT_TRUE(r.CameraOn());
    r.graceMinutes = 0;
    EXPECT_TRUE(r.CameraOn());
    // The result must hold 32768, which is one more than an int16 can hold.
    r.graceMinutes = -32768;
    EXPECT_EQ(r.GraceMinutesAbs(), 32768);
}

// Byte 200 carries "camera off" where the grace's sign cannot: at a grace of 0.
TEST(SysParam, CameraOffAtAGraceOfZero)
{
    struct Case
    {
        std::int16_t grace;
        char byte200;
        bool cameraOn;
    };
    // Only a grace of exactly 0 lets byte 200 matter, and only the value 1 there means off. A byte
    // of 2 still reads as on, a positive grace is on whatever the byte says, and a negative grace
    // is off whatever the byte says.
    for (const Case c : {Case{0, 0, true}, Case{0, 1, false}, Case{0, 2, true}, Case{5, 1, true},
                         Case{-5, 0, false}, Case{-5, 1, false}}) {
        // Each case starts from fresh default bytes, so no earlier case's byte 200 carries over.
        QByteArray bytes = DefaultParams().ToBytes();
        PutI16(bytes, 198, c.grace);
        bytes[200] = c.byte200;
        const SysParamRecord r = SysParamRecord::FromBytes(bytes);
        EXPECT_EQ(r.CameraOn(), c.cameraOn) << c.grace << " " << int(c.byte200);
        // Written back, the byte says exactly "off at 0".
        EXPECT_EQ(r.ToBytes()[200], c.grace == 0 && c.byte200 == 1 ? 1 : 0);
    }
    SysParamRecord r = DefaultParams();
    r.graceMinutes = -32768;
    EXPECT_EQ(r.GraceMinutesAbs(), 32768);
}

// With no file, loading writes a blank record of 214 zero bytes and reports present 0. The second
// start finds those bytes.
TEST(SysParam, FirstStartWritesBlankRecordAndSecondStartSeesIt)
{
    test::TempDir dir;
    auto first = LoadSysParams(dir.path());
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_EQ(first->present, 0);
    EXPECT_TRUE(first->dataDir.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));

    auto second = LoadSysParams(dir.path());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->present, 214);
    // The blank record's port 0 is outside 1 to 9, so it counts as corrected.
    EXPECT_TRUE(second->portCorrected) << "port 0 is written back at every start";
    EXPECT_TRUE(second->dataDir.isEmpty()) << "a blank record names no data directory";
}

// Ports 10 and -1 are set to 0 and written back. Ports 1 and 9 leave the file exactly as it was.
TEST(SysParam, PortOutsideOneToNineIsCorrectedAndWrittenBack)
{
    for (std::int16_t port : {std::int16_t(10), std::int16_t(-1), std::int16_t(1), std::int16_t(9)}) {
        test::TempDir dir;
        SysParamRecord r = DefaultParams();
        r.readerPort = port;
        QByteArray bytes = r.ToBytes();
        // Byte 20 is one of the zero bytes no field uses, so this shows the write-back copies
        // unused bytes rather than rebuilding them.
        bytes[20] = 'R'; // a reserved byte must survive the write-back
        dir.write(QStringLiteral("SYS_KQ.DAT"), bytes);
        auto loaded = LoadSysParams(dir.path());
        ASSERT_TRUE(loaded.ok());
        const QByteArray after = dir.read(QStringLiteral("SYS_KQ.DAT"));
        if (port >= 1 && port <= 9) {
            EXPECT_EQ(loaded->record.readerPort, port);
            EXPECT_EQ(after, bytes) << "nothing may be written for a valid port";
        } else {
            EXPECT_EQ(loaded->record.readerPort, 0);
            EXPECT_EQ(GetI16(after, 206), 0);
            EXPECT_EQ(after[20], 'R');
        }
        // dataDir joins the stored path and the database name with the separator, without their
        // space padding.
        EXPECT_EQ(loaded->dataDir, QStringLiteral("/srv/kq") + QDir::separator() + QStringLiteral("DATA"));
    }
}

TEST(SysParam, SaveKeepsReservedBytesAndCutsLongTexts)
{
    test::TempDir dir;
    QByteArray old(214, '\0');
    // Byte 40 lies between the password and the storage path. Saving must keep it.
    old[40] = 'Z';
    dir.write(QStringLiteral("SYS_KQ.DAT"), old);
    SysParamRecord r = DefaultParams();
    r.storagePath = QStringLiteral("/数据") + QString(40, u'长'); // 2 + 4 + 80 bytes
    // Twenty-six letters, cut to the 20-byte database name field.
    r.databaseName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    auto saved = SaveSysParams(dir.path(), r);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->present, 214);
    const QByteArray after = dir.read(QStringLiteral("SYS_KQ.DAT"));
    EXPECT_EQ(after.size(), 214);
    EXPECT_EQ(after[40], 'Z');
    // 68 bytes: "/" (1) + 数据 (4) + 31 whole characters (62), then a space.
    EXPECT_EQ(NormalizeSpaces(saved->record.storagePath), QStringLiteral("/数据") + QString(31, u'长'));
    EXPECT_EQ(StripSpaces(saved->record.databaseName), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // The data directory is built from the cut name, not the name as given.
    EXPECT_TRUE(saved->dataDir.endsWith(QStringLiteral("ABCDEFGHIJKLMNOPQRST")));
}

TEST(SysParam, GarbageAndShortFilesLoad)
{
    test::TempDir dir;
    // Three bytes that form no valid text. Loading still succeeds, and the missing fields read as
    // zero.
    dir.write(QStringLiteral("SYS_KQ.DAT"), QByteArray("\xFF\xFE\x81", 3));
    auto loaded = LoadSysParams(dir.path());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->present, 3);
    EXPECT_EQ(loaded->record.cutoffDay, 0);
    // After loading, the file has been written back at full length.
    EXPECT_EQ(dir.read(QStringLiteral("SYS_KQ.DAT")).size(), 214);
}

TEST(Staff, RecordLayoutRoundTrips)
{
    StaffRecord r;
    // Only four of the five characters survive in the stored record.
    r.name = QStringLiteral("欧阳一二三"); // five characters, ten bytes
    r.sex = QStringLiteral("男");
    r.seniorityDate = QStringLiteral("2003-9-1");
    r.staffNumber = QStringLiteral("100000123456");
    r.department = QStringLiteral("办公室");
    r.wageGrade = 7;
    r.recordNo = 2;
    const QByteArray b = r.ToBytes();
    // Staff layout: name from 0, sex at 16, seniority date 70–81, staff number 82–93, department
    // 106–117, wage grade 118, record number 120.
    ASSERT_EQ(b.size(), 122);
    EXPECT_EQ(b.mid(0, 8), EncodeText(QStringLiteral("欧阳一二")));
    EXPECT_EQ(b.mid(16, 2), EncodeText(QStringLiteral("男")));
    EXPECT_EQ(b.mid(70, 12), QByteArray("2003-9-1    "));
    // Twelve digits fill the staff number field exactly, with no padding.
    EXPECT_EQ(b.mid(82, 12), QByteArray("100000123456"));
    EXPECT_EQ(b.mid(106, 12), EncodeField(QStringLiteral("办公室"), 12));
    EXPECT_EQ(GetI16(b, 118), 7);
    EXPECT_EQ(GetI16(b, 120), 2);
    const StaffRecord back = StaffRecord::FromBytes(b);
    EXPECT_EQ(StripSpaces(back.name), QStringLiteral("欧阳一二"));
    // Key is the staff number with its padding removed.
    EXPECT_EQ(back.Key(), QStringLiteral("100000123456"));
    EXPECT_EQ(back.ToBytes(), b);
}

TEST(Staff, EmptyFileHeaderAndBeyondTheEnd)
{
    test::TempDir dir;
    StaffFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    EXPECT_TRUE(dir.exists(QStringLiteral("RD_XX.DAT")));
    // An empty file still counts record 1 as its header, so LastRecordNo is 1.
    EXPECT_EQ(file.LastRecordNo(), 1);
    // Reading past the end gives a blank record: no key, record number 0 and not live.
    const StaffRecord beyond = file.Read(2);
    EXPECT_TRUE(beyond.Key().isEmpty());
    EXPECT_EQ(beyond.recordNo, 0);
    EXPECT_FALSE(beyond.IsLive());

    // A header of 0 or a negative one still gives LastRecordNo 1.
    for (std::int16_t header : {std::int16_t(0), std::int16_t(-5)}) {
        ASSERT_TRUE(file.WriteHeader(header).ok());
        EXPECT_EQ(file.LastRecordNo(), 1);
    }
}

TEST(Staff, FindComparesStrippedNumbersAndKeepsDeletedRecords)
{
    test::TempDir dir;
    StaffFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    StaffRecord a;
    a.staffNumber = QStringLiteral("1 0 0 1");
    a.recordNo = 2;
    StaffRecord deleted;
    deleted.staffNumber = QStringLiteral("***");
    deleted.recordNo = 3;
    StaffRecord b;
    b.staffNumber = QStringLiteral("1001");
    b.recordNo = 4;
    ASSERT_TRUE(file.Write(2, a).ok());
    ASSERT_TRUE(file.Write(3, deleted).ok());
    ASSERT_TRUE(file.Write(4, b).ok());
    ASSERT_TRUE(file.WriteHeader(4).ok());
    // Record 1 is the header, so four records of 122 bytes are on disk.
    EXPECT_EQ(file.Raw().SizeInBytes(), 4 * 122);
    EXPECT_EQ(file.LastRecordNo(), 4);
    // Spaces are ignored on both sides, so " 1001 " matches "1 0 0 1" at record 2, the first match
    // in the range.
    EXPECT_EQ(file.Find(QStringLiteral(" 1001 "), 2, 4), 2);
    // Deleted records are still searched, so "***" is found at record 3.
    EXPECT_EQ(file.Find(QStringLiteral("***"), 2, 4), 3);
    EXPECT_TRUE(file.Read(3).IsDeleted());
    // The range is inclusive. From 3 to 3, only the deleted record is checked.
    EXPECT_FALSE(file.Find(QStringLiteral("1001"), 3, 3).has_value());
    // The letter O in place of a zero finds nothing.
    EXPECT_FALSE(file.Find(QStringLiteral("10O1"), 2, 4).has_value());
}

TEST(Staff, ShortLastRecordReadsAsZeroPadded)
{
    test::TempDir dir;
    StaffRecord a;
    a.staffNumber = QStringLiteral("7");
    QByteArray bytes(122, '\0');
    // The header plus 90 bytes of record 2. That covers the staff number at 82–93 but cuts off the
    // record number at 120.
    bytes += a.ToBytes().left(90);
    dir.write(QStringLiteral("RD_XX.DAT"), bytes);
    StaffFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    EXPECT_EQ(file.Read(2).Key(), QStringLiteral("7"));
    // The missing tail reads as zeros, so the record number is 0.
    EXPECT_EQ(file.Read(2).recordNo, 0);
}
