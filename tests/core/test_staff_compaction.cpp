/*
 * Tests the compaction of the staff file and its attendance file. Registers are built by hand with
 * deleted members, gaps and members without a pair, then compacted through CompactRegister or
 * StaffRegister::CompactAndClose and compared byte by byte with the old files.
 * ExpectConsistentPair is the common check after each scenario: no temporary files and no marker
 * are left, both files hold as many records as the staff header says, and each live pair carries
 * its staff number as its key. The interruption tests first count the step boundaries on a
 * reference run through the callback. They then stop or fail at each boundary in turn and demand
 * the old pair or the new pair.
 */
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/staff/StaffRegister.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {
const QDate kToday(2023, 3, 10);
const QString kStaffName = QStringLiteral("RD_XX.DAT");
const QString kAttName = QStringLiteral("KQ_JL.DAT");

// One staff record to write; an empty number with recordNo 0 yields a blank record, a gap.
struct Member
{
    QString number;   // as stored; "***" for a deleted one, empty for a gap
    int recordNo = 0; // the pair named by the staff record
};

// Writes a register by hand: staff record r + 2 for members[r], with a
// header count, and an attendance record at each RecordNo whose every byte
// says whose it is (status words, remark pointers, year stamps, spare bytes).
void WriteRegister(const QString &dir, const QList<Member> &members, int headerCount)
{
    StaffFile staff(dir);
    AttendanceFile att(dir);
    ASSERT_TRUE(staff.Open());
    ASSERT_TRUE(att.Open());
    ASSERT_TRUE(staff.WriteHeader(headerCount));
    AttendanceRecord header;
    header.SetStaffKey(QStringLiteral("29883.5"));
    header.SetRecordDate(DateToSerial(kToday));
    ASSERT_TRUE(att.Write(1, header));
    for (int i = 0; i < members.size(); ++i) {
        const int r = i + 2;
        // A blank record stays blank only for a gap, i.e. empty number and recordNo 0; anything
        // else gets a name, the number, wage grade r and the pair number.
        StaffRecord s = StaffRecord::FromBytes({});
        if (!members[i].number.isEmpty() || members[i].recordNo != 0) {
            s.name = QStringLiteral("职工%1").arg(r);
            s.staffNumber = members[i].number;
            s.wageGrade = static_cast<std::int16_t>(r);
            s.recordNo = static_cast<std::int16_t>(members[i].recordNo);
        }
        ASSERT_TRUE(staff.Write(r, s));
        // Bytes 18 onward follow (k*7+r)&0xFF, so each record carries a pattern unique to its
        // staff record; for r=3, k=18 gives 129.
        QByteArray bytes(3500, '\0');
        for (int k = 18; k < 3500; ++k)
            bytes[k] = static_cast<char>((k * 7 + r) & 0xFF);
        AttendanceRecord a = AttendanceRecord::FromBytes(bytes);
        a.SetStaffKey(StripSpaces(members[i].number));
        a.SetRecordDate(DateToSerial(QDate(2000, 1, r)));
        a.SetYear(2, 2022);
        // A recordNo of 0 or 1 names no pair, so no attendance record is written for that member.
        if (members[i].recordNo >= 2) {
            ASSERT_TRUE(att.Write(members[i].recordNo, a));
        }
    }
}

// Record n counted from 1 in a file of fixed-length records; for n=3 and length 122 it is bytes
// 244 to 365.
QByteArray Rec(const QByteArray &file, int length, int n)
{
    return file.mid(qsizetype(n - 1) * length, length);
}

// What every opening of the directory must find: one pair, same count in
// both files, each attendance key the staff number of its record.
void ExpectConsistentPair(const test::TempDir &dir, const QStringList &liveNumbers)
{
    EXPECT_FALSE(dir.exists(QStringLiteral("RD_XX.tem")));
    EXPECT_FALSE(dir.exists(QStringLiteral("KQ_JL.tem")));
    EXPECT_FALSE(QFile::exists(CompactionMarkerIn(dir.path())));
    StaffFile staff(dir.path());
    AttendanceFile att(dir.path());
    ASSERT_TRUE(staff.OpenReadOnly());
    ASSERT_TRUE(att.OpenReadOnly());
    // The header's last record number must match the record count of both files, so neither file
    // may keep a stale tail.
    const int last = staff.LastRecordNo();
    EXPECT_EQ(staff.Raw().RecordCount(), last);
    EXPECT_EQ(att.Raw().RecordCount(), last);
    QStringList live;
    for (int r = 2; r <= last; ++r) {
        const StaffRecord s = staff.Read(r);
        if (!s.IsLive())
            continue;
        live.append(s.Key());
        // A record that never went through an add has no pair yet.
        if (s.recordNo >= 2) {
            // The stored key is compared with AttendanceKeyOf, not the raw number, since the two
            // forms can differ.
            EXPECT_EQ(StripSpaces(att.Read(s.recordNo).StaffKey()), AttendanceKeyOf(s.Key()))
                << "record " << r;
        }
    }
    // Order matters: the live numbers must appear in staff-record order.
    EXPECT_EQ(live, liveNumbers);
}
} // namespace

// Record 3 is deleted, and the member " 1004" keeps a leading space that the expected key list
// leaves out.
TEST(StaffCompaction, DropsADeletedRecordAndRenumbersBothFiles)
{
    test::TempDir dir;
    WriteRegister(dir.path(),
                  {{QStringLiteral("1001"), 2},
                   {QStringLiteral("***"), 3},
                   {QStringLiteral("1003"), 4},
                   {QStringLiteral(" 1004"), 5}},
                  5);
    const QByteArray oldAtt = dir.read(kAttName);
    const QByteArray oldStaff = dir.read(kStaffName);

    const Result<int> n = CompactRegister(dir.path(), kToday);
    ASSERT_TRUE(n) << n.error().toStdString();
    // The new last record number covers the header plus 1001, 1003 and 1004.
    EXPECT_EQ(*n, 4);

    const QByteArray staff = dir.read(kStaffName);
    const QByteArray att = dir.read(kAttName);
    ASSERT_EQ(staff.size(), 4 * 122);
    ASSERT_EQ(att.size(), 4 * 3500);
    QByteArray header(122, '\0');
    // The staff header is all zero apart from the int16 count at offset 120.
    PutI16(header, 120, 4);
    EXPECT_EQ(Rec(staff, 122, 1), header);
    AttendanceRecord attHeader;
    attHeader.SetStaffKey(QStringLiteral("4"));
    EXPECT_EQ(Rec(att, 3500, 1), attHeader.ToBytes()) << "count as text, date zero";
    // Record 2 lies before the deletion, so both files keep it unchanged.
    EXPECT_EQ(Rec(staff, 122, 2), Rec(oldStaff, 122, 2));
    EXPECT_EQ(Rec(att, 3500, 2), Rec(oldAtt, 3500, 2));
    // Records 4 and 5 slide down to 3 and 4. The staff copy differs only in its int16 at offset
    // 120, its new pair number, while the attendance record moves unchanged.
    for (const auto &[from, to] : {std::pair{4, 3}, std::pair{5, 4}}) {
        QByteArray moved = Rec(oldStaff, 122, from);
        PutI16(moved, 120, static_cast<std::int16_t>(to));
        EXPECT_EQ(Rec(staff, 122, to), moved);
        EXPECT_EQ(Rec(att, 3500, to), Rec(oldAtt, 3500, from)) << "every byte travels";
    }
    ExpectConsistentPair(dir, {QStringLiteral("1001"), QStringLiteral("1003"), QStringLiteral("1004")});
}

TEST(StaffCompaction, AStaffRecordTravelsByteForByteSaveItsRecordNo)
{
    // Bytes a decode and encode would not give back: a lone 0xFF and a
    // lead byte without its second byte in the name, a field filled with
    // NULs instead of spaces, a lead byte cut off by the end of the post.
    test::TempDir dir;
    WriteRegister(dir.path(), {{QStringLiteral("***"), 2}, {QStringLiteral("2002"), 3}}, 3);
    QFile file(StaffFile::PathIn(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray record = Rec(file.readAll(), 122, 3);
    PutBytes(record, 0, QByteArray("\xff\x81 A\xb0\xa1\xfe\x7f", 8));
    PutBytes(record, 8, QByteArray(8, '\0'));
    PutBytes(record, 94, QByteArray("POST      A\xb0", 12));
    // Record 3 starts at offset 2*122 = 244.
    ASSERT_TRUE(file.seek(2 * 122));
    ASSERT_EQ(file.write(record), 122);
    file.close();

    const Result<int> n = CompactRegister(dir.path(), kToday);
    ASSERT_TRUE(n) << n.error().toStdString();
    EXPECT_EQ(*n, 2);
    // The only expected change is the pair number, now 2, at offset 120.
    PutI16(record, 120, 2);
    EXPECT_EQ(Rec(dir.read(kStaffName), 122, 2), record);
    ExpectConsistentPair(dir, {QStringLiteral("2002")});
}

// Goes through StaffRegister: add, browse, delete, then CompactAndClose; a result of 1 means only
// the headers remain.
TEST(StaffCompaction, DeletingTheOnlyMemberLeavesTwoHeaders)
{
    test::TempDir dir;
    {
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        StaffForm f;
        f[NameBox] = QStringLiteral("甲");
        f[StaffNumberBox] = QStringLiteral("7");
        f[SeniorityDateBox] = QStringLiteral("2001-1-1");
        ASSERT_EQ(reg.Add(f).outcome, EditOutcome::Written);
        reg.BrowseTo(1, kToday);
        ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
        const Result<int> n = reg.CompactAndClose(kToday);
        ASSERT_TRUE(n);
        EXPECT_EQ(*n, 1);
    }
    const QByteArray staff = dir.read(kStaffName);
    ASSERT_EQ(staff.size(), 122);
    EXPECT_EQ(GetI16(staff, 120), 1);
    const QByteArray att = dir.read(kAttName);
    ASSERT_EQ(att.size(), 3500);
    // The attendance header key is the count "1", padded with spaces to ten bytes.
    EXPECT_EQ(att.left(10), QByteArray("1         "));
}

TEST(StaffCompaction, AnExitWithoutChangesRewritesOnlyTheHeaders)
{
    test::TempDir dir;
    WriteRegister(dir.path(), {{QStringLiteral("1"), 2}, {QStringLiteral("2"), 3}}, 3);
    QByteArray staffHeader = Rec(dir.read(kStaffName), 122, 1);
    // Byte 5 of the staff header is overwritten to show that compaction rebuilds the header rather
    // than copying it.
    staffHeader[5] = 'x'; // stray bytes in the header do not survive
    {
        QFile f(dir.file(kStaffName));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(staffHeader);
    }
    const QByteArray oldStaff = dir.read(kStaffName);
    const QByteArray oldAtt = dir.read(kAttName);
    ASSERT_TRUE(CompactRegister(dir.path(), kToday));
    // Nothing is deleted, so every record after the headers keeps its bytes.
    EXPECT_EQ(dir.read(kStaffName).mid(122), oldStaff.mid(122));
    EXPECT_EQ(dir.read(kAttName).mid(3500), oldAtt.mid(3500));
    EXPECT_EQ(dir.read(kStaffName).left(122), [] {
        QByteArray h(122, '\0');
        PutI16(h, 120, 3);
        return h;
    }());
    EXPECT_EQ(dir.read(kAttName).left(10), QByteArray("3         "));
    // The rest of the attendance header, date included, is zero.
    EXPECT_EQ(dir.read(kAttName).mid(10, 3490), QByteArray(3490, '\0'));
}

TEST(StaffCompaction, ASurvivorWithoutAPairGetsAFreshAttendanceRecord)
{
    test::TempDir dir;
    // Deleted, 55 unpaired, a gap, 66 with recordNo 1, and 77 paired at 6. Survivors 55, 66 and 77
    // become records 2, 3 and 4.
    WriteRegister(dir.path(),
                  {{QStringLiteral("***"), 2},
                   {QStringLiteral("55"), 0},
                   {QString(), 0},
                   {QStringLiteral("66"), 1},
                   {QStringLiteral("77"), 6}},
                  6);
    const QByteArray oldAtt = dir.read(kAttName);
    const Result<int> n = CompactRegister(dir.path(), kToday);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 4) << "the deleted record and the gap are dropped";
    AttendanceFile att(dir.path());
    ASSERT_TRUE(att.Open());
    // A recordNo of 1 counts as no pair, as does 0, so 66 gets a fresh record just like 55.
    for (const auto &[r, key] : {std::pair{2, QStringLiteral("55")}, std::pair{3, QStringLiteral("66")}}) {
        AttendanceRecord expected;
        SetUpAttendance(expected, key, kToday);
        EXPECT_EQ(att.Read(r).ToBytes(), expected.ToBytes());
    }
    // 77's old record 6 moves whole to record 4.
    EXPECT_EQ(att.Read(4).ToBytes(), Rec(oldAtt, 3500, 6));
    ExpectConsistentPair(dir, {QStringLiteral("55"), QStringLiteral("66"), QStringLiteral("77")});
}

TEST(StaffCompaction, LeftoverTemporaryFilesAreNotReused)
{
    test::TempDir dir;
    WriteRegister(dir.path(), {{QStringLiteral("1"), 2}}, 2);
    // An earlier run stopped while building: long stale temporary files.
    dir.write(QStringLiteral("RD_XX.tem"), QByteArray(122 * 9, 'S'));
    dir.write(QStringLiteral("KQ_JL.tem"), QByteArray(3500 * 9, 'S'));
    ASSERT_TRUE(CompactRegister(dir.path(), kToday));
    // The sizes match the header plus one member, so the stale temporary content was discarded
    // rather than extended.
    EXPECT_EQ(dir.read(kStaffName).size(), 2 * 122);
    EXPECT_EQ(dir.read(kAttName).size(), 2 * 3500);
    EXPECT_FALSE(dir.read(kStaffName).contains("SSS"));
    ExpectConsistentPair(dir, {QStringLiteral("1")});
}

TEST(StaffCompaction, OpeningTheDirectoryFinishesACommittedSwitch)
{
    test::TempDir dir;
    WriteRegister(dir.path(), {{QStringLiteral("1"), 2}, {QStringLiteral("***"), 3}}, 3);
    test::TempDir done;
    WriteRegister(done.path(), {{QStringLiteral("1"), 2}, {QStringLiteral("***"), 3}}, 3);
    ASSERT_TRUE(CompactRegister(done.path(), kToday));
    // Stopped after the staff file was switched, before the attendance file.
    dir.write(kStaffName, done.read(kStaffName));
    dir.write(QStringLiteral("KQ_JL.tem"), done.read(kAttName));
    dir.write(QStringLiteral("RD_XX.ok"), {});
    StaffRegister reg(dir.path());
    // Opening the register completes the switch: the staff count is 2 and the attendance file
    // equals the finished one.
    ASSERT_TRUE(reg.Open());
    EXPECT_EQ(reg.LastRecordNo(), 2);
    reg.Close();
    EXPECT_EQ(dir.read(kAttName), done.read(kAttName));
    ExpectConsistentPair(dir, {QStringLiteral("1")});
}

namespace {
// An exit code that tells the deliberate stop apart from a normal exit 0.
constexpr int kStopped = 86;

// Registers to interrupt: small and mixed, and large enough for many steps.
QList<QList<Member>> CrashFixtures()
{
    QList<Member> big;
    // 18 members with every i%3==1 deleted leaves 12 live; each pairs with its own attendance
    // record, recordNo i+2.
    for (int i = 0; i < 18; ++i)
        big.append({i % 3 == 1 ? QStringLiteral("***") : QStringLiteral("B%1").arg(i), i + 2});
    // Mixes an eleven-character number, the unpaired 55, and a pair numbered 6 for the fifth
    // member.
    return {
        {{QStringLiteral("1001"), 2},
         {QStringLiteral("***"), 3},
         {QStringLiteral("12345678901"), 4},
         {QStringLiteral("55"), 0},
         {QStringLiteral("1005"), 6}},
        big,
    };
}

QStringList LiveOf(const QList<Member> &members)
{
    QStringList live;
    for (const Member &m : members) {
        // Strips spaces and drops empty or "***" numbers, keeping the order that
        // ExpectConsistentPair compares against.
        if (!StripSpaces(m.number).isEmpty() && StripSpaces(m.number) != QStringLiteral("***"))
            live.append(StripSpaces(m.number));
    }
    return live;
}
} // namespace

// The program stops dead (no flushing of buffers, no clean-up) at each step
// boundary of the compaction in turn; whatever the instant, the next opening
// of the directory finds the old pair or the new pair and every live member.
TEST(StaffCompactionDeathTest, AnInterruptionAtAnyStepLeavesTheOldOrTheNewPair)
{
    // The child must work on this test's directory: fork, do not re-run the test.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const QList<Member> &members : CrashFixtures()) {
        // One header record plus one per member.
        const int count = static_cast<int>(members.size()) + 1;
        test::TempDir reference;
        WriteRegister(reference.path(), members, count);
        const QByteArray oldStaff = reference.read(kStaffName);
        const QByteArray oldAtt = reference.read(kAttName);
        int boundaries = 0;
        // The reference run counts the boundaries the callback sees; returning true lets each step
        // go on.
        ASSERT_TRUE(CompactRegister(reference.path(), kToday, 0, [&](int) { return ++boundaries, true; }));
        const QByteArray newStaff = reference.read(kStaffName);
        const QByteArray newAtt = reference.read(kAttName);
        // The compaction must report more boundaries than there are live records.
        ASSERT_GT(boundaries, static_cast<int>(LiveOf(members).size())) << "a boundary after each record";

        for (int stop = 0; stop < boundaries; ++stop) {
            SCOPED_TRACE(stop);
            test::TempDir dir;
            dir.write(kStaffName, oldStaff);
            dir.write(kAttName, oldAtt);
            EXPECT_EXIT(
                {
                    (void)CompactRegister(dir.path(), kToday, 0, [stop](int b) {
                        if (b == stop)
                            std::_Exit(kStopped);
                        return true;
                    });
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(kStopped), "");
            // Recovery runs in the parent on whatever the child left behind.
            ASSERT_TRUE(RecoverInterruptedCompaction(dir.path()));
            const QByteArray staff = dir.read(kStaffName);
            const QByteArray att = dir.read(kAttName);
            // Both files must come from the same side; an old staff file with a new attendance
            // file fails.
            const bool isOld = staff == oldStaff && att == oldAtt;
            const bool isNew = staff == newStaff && att == newAtt;
            EXPECT_TRUE(isOld || isNew) << "a mixed pair after stopping at step " << stop;
            ExpectConsistentPair(dir, LiveOf(members));
            // And a compaction after the interruption ends with the new pair.
            ASSERT_TRUE(CompactRegister(dir.path(), kToday));
            EXPECT_EQ(dir.read(kStaffName), newStaff);
            EXPECT_EQ(dir.read(kAttName), newAtt);
        }
    }
}

// A failing step (a full disk, a refused rename) reports the failure before
// the switch is committed and leaves the old pair; after the commit the
// compaction is finished and succeeds.
TEST(StaffCompaction, AFailedStepLeavesOnePair)
{
    const QList<Member> members = CrashFixtures().front();
    test::TempDir reference;
    WriteRegister(reference.path(), members, static_cast<int>(members.size()) + 1);
    const QByteArray oldStaff = reference.read(kStaffName);
    const QByteArray oldAtt = reference.read(kAttName);
    int boundaries = 0;
    ASSERT_TRUE(CompactRegister(reference.path(), kToday, 0, [&](int) { return ++boundaries, true; }));
    bool sawFailure = false, sawSuccess = false;
    for (int stop = 0; stop < boundaries; ++stop) {
        test::TempDir dir;
        dir.write(kStaffName, oldStaff);
        dir.write(kAttName, oldAtt);
        // The callback returns false at the stop boundary to make that step fail.
        const Result<int> r = CompactRegister(dir.path(), kToday, 0, [stop](int b) { return b != stop; });
        // Success means the failure came after the commit and the compaction finished; failure
        // means the old pair is left untouched.
        if (r) {
            sawSuccess = true;
            EXPECT_EQ(dir.read(kStaffName), reference.read(kStaffName)) << stop;
            EXPECT_EQ(dir.read(kAttName), reference.read(kAttName)) << stop;
        } else {
            sawFailure = true;
            EXPECT_EQ(dir.read(kStaffName), oldStaff) << stop;
            EXPECT_EQ(dir.read(kAttName), oldAtt) << stop;
        }
        ExpectConsistentPair(dir, LiveOf(members));
    }
    // Both outcomes must occur, so the commit lies strictly between the first and the last
    // boundary.
    EXPECT_TRUE(sawFailure && sawSuccess);
}
