/*
 * Tests the staff editor through StaffRegister by reading back the raw bytes it leaves in
 * RD_XX.DAT (122-byte records) and KQ_JL.DAT (3500-byte records) in a fresh temporary directory.
 * Record 1 of each file is a header and members start at record 2. BrowseTo takes a position one
 * below the record it shows, so position n shows record n+1, and the position after the last
 * member is the empty new-entry slot. Add, Modify and Delete report an EditOutcome, and refusals
 * are proved by comparing both files before and after. Later tests cover typed dates, photo paths
 * and fitting, card frames, a full register and files replaced under an open register.
 */
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/CardFrame.h"
#include "core/records/Codepage.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/staff/Photo.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {
// Fixed "today" passed to BrowseTo and Show; a repaired attendance record takes this as its record
// date, as the repair test checks.
const QDate kToday(2023, 3, 10);

// The default date is valid, so cases that only vary the name or number get past the date check.
// The wage grade "7级" is stored as 7.
StaffForm Member(const QString &name, const QString &number, const QString &date = QStringLiteral("2003-9-1"))
{
    StaffForm f;
    f[NameBox] = name;
    f[StaffNumberBox] = number;
    f[SeniorityDateBox] = date;
    f[DepartmentBox] = QStringLiteral("办公室");
    f[PostBox] = QStringLiteral("会计");
    f[WageGradeBox] = QStringLiteral("7级");
    return f;
}

// Cuts the 1-based record n out of a whole-file read; for example, n = 2 with length 122 gives
// bytes 122 to 243. Past the end, mid gives a shorter or empty array.
QByteArray Record(const QByteArray &file, int length, int n)
{
    return file.mid(qsizetype(n - 1) * length, length);
}

// A register with the given members added through the editor's rules.
void AddAll(const test::TempDir &dir, const QStringList &numbers)
{
    // Each call uses its own register, so a register the test opens afterwards has to read
    // everything back from disk.
    StaffRegister reg(dir.path());
    // An ASSERT inside this void helper returns only from the helper, and the calling test carries
    // on.
    ASSERT_TRUE(reg.Open());
    for (const QString &n : numbers)
        ASSERT_EQ(reg.Add(Member(QStringLiteral("职工") + n, n)).outcome, EditOutcome::Written);
}
} // namespace

TEST(StaffAdd, OnAnEmptyRegisterWritesRecordTwoOfBothFiles)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    // An empty register counts only the header, so its last record number is 1 and position 1 is
    // the new-entry slot.
    EXPECT_EQ(reg.LastRecordNo(), 1);
    ShowResult shown;
    EXPECT_EQ(reg.BrowseTo(1, kToday, &shown), 1);
    // The empty slot shows wage grade "0" rather than an empty box.
    EXPECT_EQ(reg.Show(2, kToday).form[WageGradeBox], QStringLiteral("0"));
    EXPECT_TRUE(reg.Show(2, kToday).form[NameBox].isEmpty());

    // The spaced number is kept as typed in the staff record, but the attendance key has its
    // spaces removed ("1001").
    StaffForm form = Member(QStringLiteral("张三"), QStringLiteral(" 10 01 "));
    form[SexBox] = QStringLiteral("男");
    ASSERT_EQ(reg.Add(form).outcome, EditOutcome::Written);
    EXPECT_EQ(reg.LastRecordNo(), 2);

    const QByteArray staff = dir.read(QStringLiteral("RD_XX.DAT"));
    ASSERT_EQ(staff.size(), 2 * 122);
    // The 16-bit count at offset 120 of the header equals the last record number, and it is on
    // disk as soon as Add returns.
    EXPECT_EQ(GetI16(staff, 120), 2) << "the header's count reaches the disk with the add";
    const QByteArray rec = Record(staff, 122, 2);
    // The staff record layout checked here: name at 0 (8 bytes), sex at 16, seniority date at 70,
    // number at 82, post at 94, department at 106 (12 bytes each), wage grade at 118 and the
    // record's own number at 120.
    EXPECT_EQ(rec.mid(0, 8), EncodeField(QStringLiteral("张三"), 8));
    EXPECT_EQ(rec.mid(16, 2), EncodeField(QStringLiteral("男"), 2));
    EXPECT_EQ(rec.mid(70, 12), QByteArray("2003-9-1    "));
    EXPECT_EQ(rec.mid(82, 12), QByteArray(" 10 01      ")) << "the number as typed";
    EXPECT_EQ(rec.mid(94, 12), EncodeField(QStringLiteral("会计"), 12));
    EXPECT_EQ(rec.mid(106, 12), EncodeField(QStringLiteral("办公室"), 12));
    EXPECT_EQ(GetI16(rec, 118), 7);
    EXPECT_EQ(GetI16(rec, 120), 2);

    const QByteArray att = dir.read(QStringLiteral("KQ_JL.DAT"));
    ASSERT_EQ(att.size(), 2 * 3500);
    const QByteArray a = Record(att, 3500, 2);
    EXPECT_EQ(a.mid(0, 10), QByteArray("1001      "));
    // The attendance record holds the key in bytes 0 to 9 and the seniority date as an 8-byte
    // serial at offset 10.
    EXPECT_EQ(GetF64(a, 10), DateToSerial(QDate(2003, 9, 1)));
    EXPECT_EQ(a.mid(18, 3376 - 18), QByteArray(3376 - 18, '\0')) << "tables zero, no year stamps";
    EXPECT_EQ(a.mid(3376, 4), QByteArray("KQX1")) << "the name and identity number as typed";
    EXPECT_EQ(Record(att, 3500, 1), QByteArray(3500, '\0')) << "the attendance header is left alone";
}

// Each case is run against four members whose last, 1001, sits at record 5 because it is added
// last.
TEST(StaffAdd, ChecksRunInOrderWithTheirMessages)
{
    struct Case
    {
        const char16_t *name, *number, *date;
        EditOutcome outcome;
        QString message;
    };
    // Name is checked before number, and number before date, which is why a blank name with a bad
    // number and date gives only the name message. A date error beats a duplicate ("1 001" with
    // "bad"). A duplicate (" 1001" strips to 1001) and the deletion mark "***" beep with no
    // message.
    const Case cases[] = {
        {u" ", u"", u"x", EditOutcome::Message, kMsgNameRequired},
        {u"李四", u"  ", u"x", EditOutcome::Message, kMsgNumberRequired},
        {u"李四", u"2001", u"", EditOutcome::Message, kMsgAddBadDate},
        {u"李四", u"2001", u"2003-2-30", EditOutcome::Message, kMsgAddBadDate},
        {u"李四", u"1 001", u"bad", EditOutcome::Message, kMsgAddBadDate},
        {u"李四", u" 1001", u"2003-9-1", EditOutcome::Beep, {}},
        {u"李四", u"***", u"2003-9-1", EditOutcome::Beep, {}},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        AddAll(dir, {QStringLiteral("1000"), QStringLiteral("1002"), QStringLiteral("1003"),
                     QStringLiteral("1001")});
        const QByteArray before =
            dir.read(QStringLiteral("RD_XX.DAT")) + dir.read(QStringLiteral("KQ_JL.DAT"));
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        const EditResult r = reg.Add(
            Member(QString::fromUtf16(c.name), QString::fromUtf16(c.number), QString::fromUtf16(c.date)));
        EXPECT_EQ(r.outcome, c.outcome) << QString::fromUtf16(c.number).toStdString();
        EXPECT_EQ(r.message, c.message);
        // No refusal moves the count off 5.
        EXPECT_EQ(reg.LastRecordNo(), 5);
        EXPECT_EQ(dir.read(QStringLiteral("RD_XX.DAT")) + dir.read(QStringLiteral("KQ_JL.DAT")), before)
            << "nothing written";
    }
}

TEST(StaffModify, ChecksRunInOrderWithTheirMessages)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1001")});
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    reg.BrowseTo(1, kToday);
    // Modify checks fields in the same order as Add, but its bad-date message is a different
    // constant.
    EXPECT_EQ(reg.Modify(Member(QString(), QString(), QString())).message, kMsgNameRequired);
    EXPECT_EQ(reg.Modify(Member(QStringLiteral("甲"), QString(), QString())).message, kMsgNumberRequired);
    EXPECT_EQ(
        reg.Modify(Member(QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("2003-13-1"))).message,
        kMsgModifyBadDate);
    // With one member, position 2 is the new-entry slot, and Modify there only points the user to
    // Add.
    reg.BrowseTo(2, kToday); // the new-entry position
    EXPECT_EQ(reg.Modify(Member(QStringLiteral("甲"), QStringLiteral("1"))).message, kMsgUseAdd);
    // Also right after an add refused as a duplicate.
    EXPECT_EQ(reg.Add(Member(QStringLiteral("乙"), QStringLiteral("1001"))).outcome, EditOutcome::Beep);
    EXPECT_EQ(reg.Modify(Member(QStringLiteral("乙"), QStringLiteral("1001"))).message, kMsgUseAdd);
}

TEST(StaffModify, AcceptsAnotherMembersNumberAndKeepsTheTables)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1001"), QStringLiteral("1002")});
    {
        // Sets a status word and a year stamp in record 3's attendance tables, so the test can
        // prove a modify keeps them.
        AttendanceFile att(dir.path());
        ASSERT_TRUE(att.Open());
        AttendanceRecord a = att.Read(3);
        a.SetStatusWord(4, 3, 85);
        a.SetYear(3, 2023);
        ASSERT_TRUE(att.Write(3, a));
    }
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    reg.BrowseTo(2, kToday);
    ASSERT_EQ(reg.Cursor(), 3);
    StaffForm form = FormOf(reg.Current());
    // Modify runs no duplicate check, so record 3 may take 1001, which record 2 already holds.
    form[StaffNumberBox] = QStringLiteral("1001");
    form[SeniorityDateBox] = QStringLiteral("2010年10月1日");
    ASSERT_EQ(reg.Modify(form).outcome, EditOutcome::Written);

    StaffFile staff(dir.path());
    AttendanceFile att(dir.path());
    ASSERT_TRUE(staff.Open());
    ASSERT_TRUE(att.Open());
    EXPECT_EQ(staff.Read(3).Key(), QStringLiteral("1001"));
    EXPECT_EQ(staff.Read(3).recordNo, 3);
    EXPECT_EQ(StripSpaces(att.Read(3).StaffKey()), QStringLiteral("1001"));
    EXPECT_EQ(att.Read(3).RecordDate(), DateToSerial(QDate(2010, 10, 1)));
    EXPECT_EQ(att.Read(3).StatusWord(4, 3), 85);
    EXPECT_EQ(att.Read(3).YearOf(3), 2023);
}

TEST(StaffAdd, LongStaffNumbersAreCutToTenInTheAttendanceRecord)
{
    // The staff field has room for all 12 characters. The 10-byte attendance key keeps only the
    // first ten, so 11 and 12 digits both become "1234567890".
    for (const QString &number : {QStringLiteral("12345678901"), QStringLiteral("123456789012")}) {
        test::TempDir dir;
        AddAll(dir, {number});
        const QByteArray staff = Record(dir.read(QStringLiteral("RD_XX.DAT")), 122, 2);
        EXPECT_EQ(staff.mid(82, 12), EncodeField(number, 12));
        EXPECT_EQ(Record(dir.read(QStringLiteral("KQ_JL.DAT")), 3500, 2).mid(0, 10),
                  number.left(10).toLatin1());
    }
}

TEST(StaffAdd, WageGrade)
{
    struct Case
    {
        const char16_t *typed;
        std::optional<int> stored; // nullopt: nothing written
    };
    // Leading digits are read and the rest is ignored ("7级" gives 7, " 2.5" gives 2), and text
    // with no digits gives 0. Values must fit a signed 16-bit integer. 32768 and "40000级" are
    // refused silently, even with a trailing suffix.
    const Case cases[] = {{u"7级", 7},
                          {u"", 0},
                          {u"abc", 0},
                          {u" 2.5", 2},
                          {u"-32768", -32768},
                          {u"32767", 32767},
                          {u"32768", std::nullopt},
                          {u"40000级", std::nullopt}};
    for (const Case &c : cases) {
        test::TempDir dir;
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        StaffForm form = Member(QStringLiteral("王五"), QStringLiteral("9"));
        form[WageGradeBox] = QString::fromUtf16(c.typed);
        const EditResult r = reg.Add(form);
        if (c.stored) {
            ASSERT_EQ(r.outcome, EditOutcome::Written);
            // Offset 122 + 118 is the wage grade of record 2, the first member.
            EXPECT_EQ(GetI16(dir.read(QStringLiteral("RD_XX.DAT")), 122 + 118), *c.stored);
        } else {
            EXPECT_EQ(r.outcome, EditOutcome::Silent);
            EXPECT_TRUE(r.message.isEmpty());
            EXPECT_EQ(reg.LastRecordNo(), 1);
            // A silent refusal on an empty register leaves both files empty.
            EXPECT_TRUE(dir.read(QStringLiteral("RD_XX.DAT")).isEmpty());
            EXPECT_TRUE(dir.read(QStringLiteral("KQ_JL.DAT")).isEmpty());
        }
    }
}

TEST(StaffForm, TypedDates)
{
    struct Case
    {
        const char16_t *text;
        QDate date;
    };
    // Accepted forms are -, / or . separators, or 年月日, with a four-digit year and the surrounding
    // spaces trimmed. Dates that do not exist (2003-2-29), mixed separators, two-digit years,
    // missing parts, fullwidth digits and 年月 without 日 are refused.
    const Case cases[] = {
        {u"2003-9-1", QDate(2003, 9, 1)},
        {u"2003/09/01", QDate(2003, 9, 1)},
        {u"2003.9.1", QDate(2003, 9, 1)},
        {u"2003年9月1日", QDate(2003, 9, 1)},
        {u" 2004-2-29  ", QDate(2004, 2, 29)},
        {u"2003-2-29", {}},
        {u"2003-9/1", {}},
        {u"03-9-1", {}},
        {u"2003-9", {}},
        {u"", {}},
        {u"２００３-9-1", {}},
        {u"2003年9月1", {}},
    };
    for (const Case &c : cases) {
        const std::optional<QDate> parsed = ParseTypedDate(QString::fromUtf16(c.text));
        // value_or turns a refusal into an invalid QDate, so it matches the empty expected date.
        EXPECT_EQ(parsed.value_or(QDate()), c.date) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(StaffAdd, TheCountOnDiskKeepsAMemberAddedBeforeACrash)
{
    test::TempDir dir;
    {
        // The first register is only destroyed, with no exit step. Because the count was written
        // with the add, the second register appends at record 3 instead of overwriting record 2.
        StaffRegister first(dir.path());
        ASSERT_TRUE(first.Open());
        ASSERT_EQ(first.Add(Member(QStringLiteral("甲"), QStringLiteral("1"))).outcome, EditOutcome::Written);
        // No exit: the program stops here.
    }
    StaffRegister second(dir.path());
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(second.LastRecordNo(), 2);
    ASSERT_EQ(second.Add(Member(QStringLiteral("乙"), QStringLiteral("2"))).outcome, EditOutcome::Written);
    StaffFile staff(dir.path());
    ASSERT_TRUE(staff.Open());
    EXPECT_EQ(staff.Read(2).Key(), QStringLiteral("1"));
    EXPECT_EQ(staff.Read(3).Key(), QStringLiteral("2"));
}

TEST(StaffShow, RepairsAnAttendanceRecordWithAnEmptyKey)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1001"), QStringLiteral("1002")});
    {
        AttendanceFile att(dir.path());
        ASSERT_TRUE(att.Open());
        // Blanks the key of member 1001's attendance record and dirties its tables to look like a
        // broken pairing.
        AttendanceRecord a = att.Read(2);
        a.SetStaffKey(QString());
        a.SetStatusWord(1, 1, 5);
        a.SetYear(1, 2022);
        ASSERT_TRUE(att.Write(2, a));
    }
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    // Show rewrites the record: the key comes from the staff record, the date becomes today, and
    // the status word and year stamp are cleared. That pass reports repair and skips the photo.
    const ShowResult shown = reg.Show(2, kToday);
    EXPECT_EQ(shown.result, 2);
    EXPECT_FALSE(shown.showPhoto) << "no photo on the repairing pass";
    EXPECT_TRUE(shown.repair);
    AttendanceFile att(dir.path());
    ASSERT_TRUE(att.Open());
    const AttendanceRecord a = att.Read(2);
    EXPECT_EQ(StripSpaces(a.StaffKey()), QStringLiteral("1001"));
    EXPECT_EQ(a.RecordDate(), DateToSerial(kToday));
    EXPECT_EQ(a.StatusWord(1, 1), 0);
    EXPECT_EQ(a.YearOf(1), 0);
    // Once the record is whole, the next Show asks for the photo under the stripped key.
    EXPECT_TRUE(reg.Show(2, kToday).showPhoto) << "the next pass looks for the photo";
    EXPECT_EQ(reg.Show(2, kToday).photoKey, QStringLiteral("1001"));
}

TEST(StaffBrowse, PassesOverDeletedRecordsTowardsTheEnd)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    // Positions 2 and 3 show records 3 and 4, so members "2" and "3" are deleted.
    reg.BrowseTo(2, kToday); // record 3
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    reg.BrowseTo(3, kToday); // record 4
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);

    ShowResult shown;
    reg.BrowseTo(1, kToday);
    // Moving onward from position 1 to position 2 hits deleted record 3 and continues to the next
    // live record, record 5 at position 4.
    EXPECT_EQ(reg.BrowseTo(2, kToday, &shown), 4) << "onwards onto a deleted record lands after it";
    EXPECT_EQ(reg.Cursor(), 5);
    EXPECT_EQ(StripSpaces(shown.form[StaffNumberBox]), QStringLiteral("4"));
    EXPECT_EQ(reg.BrowseTo(1, kToday), 1);
    // Deleting the last record moves on to the new-entry position.
    reg.BrowseTo(4, kToday);
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    EXPECT_EQ(reg.BrowseTo(5, kToday, &shown), 5);
    EXPECT_TRUE(StripSpaces(shown.form[StaffNumberBox]).isEmpty());
    // A deleted member's number can be added again before the exit.
    EXPECT_EQ(reg.Add(Member(QStringLiteral("丙"), QStringLiteral("2"))).outcome, EditOutcome::Written);
}

TEST(StaffBrowse, MovingBackPassesDeletedRecordsTowardsTheStart)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    reg.BrowseTo(2, kToday); // record 3
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    EXPECT_EQ(reg.BrowseTo(3, kToday), 3); // on to record 4, as the editor moves after a delete

    ShowResult shown;
    // Moving back onto deleted record 3 goes back to record 2, the nearest live record before it,
    // at position 1.
    EXPECT_EQ(reg.BrowseTo(2, kToday, &shown), 1) << "back past the deleted record";
    EXPECT_EQ(reg.Cursor(), 2);
    EXPECT_EQ(StripSpaces(shown.form[StaffNumberBox]), QStringLiteral("1"));
    EXPECT_EQ(reg.Current().Key(), QStringLiteral("1"));

    // With nothing live before it, a move back lands on the first live record after it.
    reg.BrowseTo(1, kToday);
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    EXPECT_EQ(reg.BrowseTo(4, kToday), 4);
    EXPECT_EQ(reg.BrowseTo(1, kToday, &shown), 3);
    EXPECT_EQ(StripSpaces(shown.form[StaffNumberBox]), QStringLiteral("3"));
}

TEST(StaffModify, RefusesTheDeletionMarkAsAddDoes)
{
    // Each would be stored as "***" and vanish at the next exit; the last is
    // longer than the field, which is refused with a message before that.
    struct Case
    {
        QString number;
        EditOutcome outcome;
    };
    // " * * * " strips to the mark and beeps like "***". "***         x" is longer than the
    // 12-byte field and gives a message instead.
    for (const auto &[number, outcome] :
         {Case{QStringLiteral("***"), EditOutcome::Beep}, Case{QStringLiteral(" * * * "), EditOutcome::Beep},
          Case{QStringLiteral("***         x"), EditOutcome::Message}}) {
        test::TempDir dir;
        AddAll(dir, {QStringLiteral("1001")});
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        reg.BrowseTo(1, kToday);
        const QByteArray before =
            dir.read(QStringLiteral("RD_XX.DAT")) + dir.read(QStringLiteral("KQ_JL.DAT"));
        StaffForm form = FormOf(reg.Current());
        form[StaffNumberBox] = number;
        // Add ignores the cursor, so the same form is tried as an add and then as a modify of
        // record 2.
        EXPECT_EQ(reg.Add(form).outcome, outcome) << number.toStdString();
        EXPECT_EQ(reg.Modify(form).outcome, outcome) << number.toStdString();
        EXPECT_EQ(dir.read(QStringLiteral("RD_XX.DAT")) + dir.read(QStringLiteral("KQ_JL.DAT")), before)
            << "nothing written for " << number.toStdString();
        EXPECT_EQ(reg.Current().Key(), QStringLiteral("1001"));
    }
}

TEST(StaffDelete, MarksBothRecordsAndBeepsOnTheNewEntryPosition)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1001")});
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    // Position 2 is the new-entry slot, where Delete beeps and writes nothing.
    reg.BrowseTo(2, kToday);
    const QByteArray before = dir.read(QStringLiteral("RD_XX.DAT")) + dir.read(QStringLiteral("KQ_JL.DAT"));
    EXPECT_EQ(reg.Delete().outcome, EditOutcome::Beep);
    EXPECT_EQ(dir.read(QStringLiteral("RD_XX.DAT")) + dir.read(QStringLiteral("KQ_JL.DAT")), before);

    reg.BrowseTo(1, kToday);
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    const QByteArray staff = Record(dir.read(QStringLiteral("RD_XX.DAT")), 122, 2);
    // Deleting overwrites only the number, padded to 12 bytes in the staff record and to 10 in the
    // attendance key. The name bytes and other fields keep their old values.
    EXPECT_EQ(staff.mid(82, 12), QByteArray("***         "));
    EXPECT_EQ(staff.mid(0, 8), Record(before, 122, 2).mid(0, 8)) << "other fields stay";
    EXPECT_EQ(Record(dir.read(QStringLiteral("KQ_JL.DAT")), 3500, 2).mid(0, 10), QByteArray("***       "));
}

TEST(StaffDelete, ByNumberInADataDirectory)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1001"), QStringLiteral("1002")});
    // Works on a directory with no open register, matches "10 02" to 1002 once its spaces are
    // stripped, and returns record number 3. A second call fails because no record holds 1002 any
    // more.
    const Result<int> r = DeleteStaffNumber(dir.path(), QStringLiteral("10 02"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 3);
    EXPECT_FALSE(DeleteStaffNumber(dir.path(), QStringLiteral("1002")));
    EXPECT_EQ(Record(dir.read(QStringLiteral("KQ_JL.DAT")), 3500, 3).mid(0, 10), QByteArray("***       "));
}

TEST(StaffPhoto, FileNamesStayInsideTheDataDirectory)
{
    struct Case
    {
        const char16_t *number, *file;
    };
    // Spaces are removed, and separators, colon, wildcards, quotes and DEL each become '_'. "."
    // and ".." become "_". A name matching a data file, in any case, gets a leading '_'. Empty
    // stays empty.
    const Case cases[] = {
        {u" 10 01 ", u"1001"},
        {u"../x", u".._x"},
        {u"..", u"_"},
        {u".", u"_"},
        {u"a\\b:c", u"a_b_c"},
        {u"*?\"<>|", u"______"},
        {u"\u007f1", u"_1"},
        {u"rd_xx.dat", u"_rd_xx.dat"},
        {u"KQ_JL.tem", u"_KQ_JL.tem"},
        {u"KQ_JL_2022.DAT", u"_KQ_JL_2022.DAT"},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PhotoFileName(QString::fromUtf16(c.number)), QString::fromUtf16(c.file));
    // Slashes become '_' and dots stay, so the result is a plain file name inside the photo
    // directory.
    EXPECT_EQ(PhotoPathIn(QStringLiteral("/d"), QStringLiteral("../../etc/x")),
              QDir(PhotoDirIn(QStringLiteral("/d"))).filePath(QStringLiteral(".._.._etc_x")));
}

// A staff number may be any short text, also the name of a file the data
// directory holds: a photo saved for it must never land on that file.
TEST(StaffPhoto, NoStaffNumberNamesAFileOfTheDataDirectory)
{
    test::TempDir dir;
    const QStringList own = {
        QStringLiteral("RD_XX.DAT"),      QStringLiteral("KQ_JL.DAT"),  QStringLiteral("KQ_BZ.DAT"),
        QStringLiteral("KQ_GS.DAT"),      QStringLiteral("KQ_JJR.TXT"), QStringLiteral("kq-data.lock"),
        QStringLiteral("KQ_JL_2022.DAT"), QStringLiteral("RD_XX.tem"),  QStringLiteral("KQ_JL.tem"),
        QStringLiteral("RD_XX.ok"),       QStringLiteral("SYS_KQ.DAT"), QStringLiteral("kq.lock"),
        QStringLiteral("kq.ini"),         QStringLiteral("kq.log"),     QStringLiteral("KQ-01.WAV"),
    };
    for (const QString &name : own)
        dir.write(name, "data");
    for (const QString &name : own) {
        // Each data file name is tried as a number, in lower case and with surrounding spaces. The
        // photo path must differ from every data file even when case is ignored.
        for (const QString &number : QStringList{name, name.toLower(), QStringLiteral(" %1 ").arg(name)}) {
            const QString photo = PhotoPathIn(dir.path(), number);
            for (const QString &file : own)
                EXPECT_NE(photo.compare(dir.file(file), Qt::CaseInsensitive), 0)
                    << number.toStdString() << " names " << file.toStdString();
        }
    }
}

TEST(StaffPhoto, APhotoKeptBesideTheDataFilesIsStillShown)
{
    test::TempDir dir;
    dir.write(QStringLiteral("1001"), "BM old");             // the old program's photo of 1001
    dir.write(QStringLiteral("KQ_JJR.TXT"), "2023-1-1 off"); // the calendar, not a photo
    dir.write(QStringLiteral("_KQ_JL.DAT"), "BM older");     // an earlier version's photo of KQ_JL.DAT
    // Without a saved photo, a file named by the stripped number in the data directory is used, or
    // the '_'-prefixed name for a number that names a data file. A data file itself, a missing
    // file and an empty number all give an empty path.
    EXPECT_EQ(StoredPhotoPathIn(dir.path(), QStringLiteral(" 1001")), dir.file(QStringLiteral("1001")));
    EXPECT_EQ(StoredPhotoPathIn(dir.path(), QStringLiteral("KQ_JL.DAT")),
              dir.file(QStringLiteral("_KQ_JL.DAT")));
    EXPECT_EQ(StoredPhotoPathIn(dir.path(), QStringLiteral("KQ_JJR.TXT")), QString());
    EXPECT_EQ(StoredPhotoPathIn(dir.path(), QStringLiteral("1002")), QString());
    EXPECT_EQ(StoredPhotoPathIn(dir.path(), QString()), QString());

    // A photo chosen since is saved in the photo folder and shown instead.
    const Result<QString> saving = PhotoPathForSaving(dir.path(), QStringLiteral("1001"));
    ASSERT_TRUE(saving) << saving.error().toStdString();
    EXPECT_EQ(QFileInfo(*saving).absolutePath(), QFileInfo(PhotoDirIn(dir.path())).absoluteFilePath());
    QFile saved(*saving);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("BM new");
    saved.close();
    EXPECT_EQ(StoredPhotoPathIn(dir.path(), QStringLiteral("1001")), *saving);
    EXPECT_EQ(dir.read(QStringLiteral("1001")), QByteArray("BM old")) << "the old file is left as it was";
}

TEST(StaffPhoto, SizeRuleAndFitting)
{
    // A picture is too small when either side is under 7 pixels.
    EXPECT_TRUE(PhotoTooSmall(6, 200));
    EXPECT_TRUE(PhotoTooSmall(200, 5));
    EXPECT_FALSE(PhotoTooSmall(7, 7));
    // The picture keeps its proportions inside the frame's fixed area.
    const QRect area(1, 1, 117, 141);
    // FitPicture scales to the side that limits and centres the other. For 200x100, the width 117
    // gives height 58.5, rounded to 59, and offset (141 - 59) / 2 = 41. For 60x80, the height 141
    // gives width 105.75, rounded to 106, and offset 5.
    EXPECT_EQ(FitPicture(200, 100, area), QRect(1, 1 + (141 - 59) / 2, 117, 59)) << "wide";
    EXPECT_EQ(FitPicture(60, 80, area), QRect(1 + (117 - 106) / 2, 1, 106, 141)) << "tall";
    EXPECT_EQ(FitPicture(117, 141, area), area) << "the frame's own proportions";
    // 1000x1 would scale to 0.117 pixels high, so it is held at 1 and centred 70 below the top. A
    // zero-width picture gives a null rectangle.
    EXPECT_EQ(FitPicture(1000, 1, area), QRect(1, 1 + 70, 117, 1)) << "never thinner than a pixel";
    EXPECT_TRUE(FitPicture(0, 10, area).isNull());
}

TEST(StaffCard, BlocksGiveTheirNumber)
{
    // CardNumberFromFrame gives the card number as decimal text for the first two frames, and
    // nullopt for the last two.
    EXPECT_EQ(CardNumberFromFrame(QByteArray::fromHex("020A00000186A0")).value_or(QString()),
              QStringLiteral("100000"));
    EXPECT_EQ(CardNumberFromFrame(QByteArray::fromHex("02000000000000FFFF")).value_or(QString()),
              QStringLiteral("0"));
    EXPECT_FALSE(CardNumberFromFrame(QByteArray::fromHex("020A000001")));
    EXPECT_FALSE(CardNumberFromFrame(QByteArray::fromHex("020A0080000000")));
}

TEST(StaffAdd, AFullRegisterRefusesAnotherMember)
{
    test::TempDir dir;
    {
        StaffFile staff(dir.path());
        ASSERT_TRUE(staff.Open());
        // 32767 is the largest signed 16-bit count. Both files are grown to that many records, so
        // the register is full.
        ASSERT_TRUE(staff.WriteHeader(32767));
    }
    // Every record present, all of them empty (the files stay sparse).
    for (const auto &[name, length] : {std::pair{QStringLiteral("RD_XX.DAT"), kStaffRecordLength},
                                       std::pair{QStringLiteral("KQ_JL.DAT"), kAttendanceRecordLength}}) {
        QFile file(dir.file(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(qint64(32767) * length));
    }
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    const EditResult r = reg.Add(Member(QStringLiteral("甲"), QStringLiteral("1")));
    EXPECT_EQ(r.outcome, EditOutcome::Message);
    EXPECT_EQ(r.message, kMsgRegisterFull);
    // The refused add leaves the count at 32767 instead of letting it wrap.
    EXPECT_EQ(GetI16(dir.read(QStringLiteral("RD_XX.DAT")), 120), 32767) << "the count never turns negative";
}

TEST(StaffEditor, ARecordWithoutAPairLeavesTheAttendanceHeaderAlone)
{
    test::TempDir dir;
    {
        StaffFile staff(dir.path());
        AttendanceFile att(dir.path());
        ASSERT_TRUE(staff.Open());
        ASSERT_TRUE(att.Open());
        ASSERT_TRUE(staff.WriteHeader(2));
        StaffRecord s = StaffRecord::FromBytes({});
        s.name = QStringLiteral("甲");
        s.staffNumber = QStringLiteral("1");
        s.seniorityDate = QStringLiteral("2001-1-1");
        // The staff record's own number field holds 1, the header's number, and attendance record
        // 2 is left empty, so the member has no proper attendance pair.
        s.recordNo = 1;
        ASSERT_TRUE(staff.Write(2, s));
        AttendanceRecord header;
        // Gives the attendance header a recognisable key, so any write into record 1 would change
        // its bytes.
        header.SetStaffKey(QStringLiteral("30000"));
        ASSERT_TRUE(att.Write(1, header));
        ASSERT_TRUE(att.Write(2, AttendanceRecord{}));
    }
    const QByteArray header = Record(dir.read(QStringLiteral("KQ_JL.DAT")), 3500, 1);
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    reg.BrowseTo(1, kToday);
    StaffForm form = FormOf(reg.Current());
    form[StaffNumberBox] = QStringLiteral("2");
    ASSERT_EQ(reg.Modify(form).outcome, EditOutcome::Written);
    EXPECT_EQ(Record(dir.read(QStringLiteral("RD_XX.DAT")), 122, 2).mid(82, 1), QByteArray("2"));
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    // Neither the modify nor the delete changed attendance record 1.
    EXPECT_EQ(Record(dir.read(QStringLiteral("KQ_JL.DAT")), 3500, 1), header);
}

TEST(StaffShow, TheNewEntryPositionIsEmptyWhateverTheFileHoldsThere)
{
    test::TempDir dir;
    AddAll(dir, {QStringLiteral("1"), QStringLiteral("2")});
    {
        // The count on disk says one member; record 3 is left over from an
        // add that stopped before its attendance record was written.
        StaffFile staff(dir.path());
        ASSERT_TRUE(staff.Open());
        // The count is set back to 2 and the attendance file cut to 2 records. Staff record 3
        // still holds member "2" but lies past the count.
        ASSERT_TRUE(staff.WriteHeader(2));
        AttendanceFile attendance(dir.path());
        ASSERT_TRUE(attendance.Open());
        ASSERT_TRUE(attendance.Raw().Truncate(2));
    }
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    ShowResult shown;
    // Position 2 is the new-entry slot. It shows an empty form and record number 0 whatever record
    // 3 holds, and Modify there points to Add.
    reg.BrowseTo(2, kToday, &shown);
    EXPECT_TRUE(shown.form[NameBox].isEmpty());
    EXPECT_EQ(reg.Current().recordNo, 0);
    EXPECT_EQ(reg.Modify(Member(QStringLiteral("乙"), QStringLiteral("2"))).message, kMsgUseAdd);
}

// A program that takes no lock puts its own copies of the pair in place
// while the editor shows a member: the change is not written into the files
// no longer there (where it would be lost), and the next add lands in the
// files the directory names now.
TEST(StaffEditor, FilesPutInPlaceByAnotherProgramAreTakenBeforeAWrite)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    ASSERT_EQ(reg.Add(Member(QStringLiteral("甲"), QStringLiteral("1"))).outcome, EditOutcome::Written);
    ASSERT_EQ(reg.Add(Member(QStringLiteral("乙"), QStringLiteral("2"))).outcome, EditOutcome::Written);
    reg.BrowseTo(1, kToday);
    // Each file is copied and the copy renamed over the original while the register holds it open,
    // so the directory now names different files.
    for (const QString &name : {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT")}) {
        const QString path = dir.file(name);
        ASSERT_TRUE(QFile::copy(path, path + QStringLiteral(".copy")));
        ASSERT_EQ(std::rename(qPrintable(path + QStringLiteral(".copy")), qPrintable(path)), 0);
    }
    const QByteArray staffBefore = dir.read(QStringLiteral("RD_XX.DAT"));

    StaffForm form = FormOf(reg.Current());
    form[NameBox] = QStringLiteral("丙");
    // The register notices the swap before writing: Modify reports kMsgFilesReplaced and leaves
    // the new staff file unchanged.
    const EditResult modified = reg.Modify(form);
    EXPECT_EQ(modified.outcome, EditOutcome::Message);
    EXPECT_EQ(modified.message, kMsgFilesReplaced);
    EXPECT_EQ(dir.read(QStringLiteral("RD_XX.DAT")), staffBefore);

    // The register stays usable. The next add goes into the files now in place, as record 4 with
    // the count 4 in both.
    ASSERT_EQ(reg.Add(Member(QStringLiteral("丁"), QStringLiteral("3"))).outcome, EditOutcome::Written);
    StaffFile staff(dir.path());
    ASSERT_TRUE(staff.OpenReadOnly());
    EXPECT_EQ(staff.LastRecordNo(), 4);
    EXPECT_EQ(staff.Read(4).Key(), QStringLiteral("3"));
    AttendanceFile attendance(dir.path());
    ASSERT_TRUE(attendance.OpenReadOnly());
    EXPECT_EQ(StripSpaces(attendance.Read(4).StaffKey()), QStringLiteral("3"));
}
