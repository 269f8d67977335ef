// The staff register answers its duplicate check from an index of the staff
// numbers; it must answer as a scan of records 1 to the last would.
#include "core/records/Bytes.h"
#include "core/records/Staff.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {
const QDate kToday(2023, 3, 10);

StaffForm Member(const QString &number)
{
    StaffForm f;
    f[NameBox] = QStringLiteral("职工");
    f[StaffNumberBox] = number;
    f[SeniorityDateBox] = QStringLiteral("2003-9-1");
    return f;
}

// Every number the cases below touch, typed in more than one way.
const char16_t *const kProbes[] = {
    u"1001", u" 10 01 ", u"1 0 0 1", u"1002", u"2002", u"A7", u" A 7", u"***",
    u"甲01", u"甲 01",   u"9999",    u"3003", u"",     u"10", u"100",  u"A",
};

// The index against a scan of the files as another handle reads them now.
void ExpectIndexAgreesWithAScan(const test::TempDir &dir, const StaffRegister &reg, const char *when)
{
    StaffFile file(dir.path());
    ASSERT_TRUE(file.OpenReadOnly());
    ASSERT_EQ(file.LastRecordNo(), reg.LastRecordNo()) << when;
    for (const char16_t *probe : kProbes) {
        const QString number = QString::fromUtf16(probe);
        EXPECT_EQ(reg.FindNumber(number), file.Find(number, 1, reg.LastRecordNo()))
            << when << ": \"" << number.toStdString() << '"';
    }
}

// Puts `field` (12 bytes) into the staff number of record n, directly.
void PutNumberBytes(const test::TempDir &dir, int n, const QByteArray &field)
{
    StaffFile file(dir.path());
    ASSERT_TRUE(file.Open());
    QByteArray bytes = file.Raw().Read(n);
    bytes.replace(82, 12, field);
    ASSERT_TRUE(file.Raw().Write(n, bytes));
}

// Shows record n (a live one) so that Modify and Delete act on it.
void GoTo(StaffRegister &reg, int n)
{
    reg.BrowseTo(n - 1, kToday);
    ASSERT_EQ(reg.Cursor(), n);
}
} // namespace

TEST(StaffIndex, AnswersAsTheScanOfRecordsOneToTheLastThroughEveryEdit)
{
    test::TempDir dir;
    {
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        for (const char16_t *n : {u"10 01", u"1002", u"甲01", u"2002"})
            ASSERT_EQ(reg.Add(Member(QString::fromUtf16(n))).outcome, EditOutcome::Written);
    }
    // The header's number bytes hold a number (a file from elsewhere), and
    // the slot after the last record holds one that is not in use.
    PutNumberBytes(dir, 1, QByteArray(" A 7        ", 12));
    PutNumberBytes(dir, 6, QByteArray("9999        ", 12));

    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    ASSERT_EQ(reg.LastRecordNo(), 5);
    ExpectIndexAgreesWithAScan(dir, reg, "opened");

    const struct
    {
        const char16_t *number;
        EditOutcome outcome;
    } adds[] = {
        {u"A7", EditOutcome::Beep},      // the header is part of the check
        {u"1 0 0 1", EditOutcome::Beep}, // spaces inside the number
        {u"甲 01", EditOutcome::Beep},
        {u"9999", EditOutcome::Written}, // beyond the last record: not in use
        {u"9999", EditOutcome::Beep},
    };
    for (const auto &a : adds) {
        EXPECT_EQ(reg.Add(Member(QString::fromUtf16(a.number))).outcome, a.outcome)
            << QString::fromUtf16(a.number).toStdString();
        ExpectIndexAgreesWithAScan(dir, reg, "after an add");
    }

    // Record 3 takes record 2's number: both hold it, the first answers.
    GoTo(reg, 3);
    StaffForm form = FormOf(reg.Current());
    form[StaffNumberBox] = QStringLiteral("1001");
    ASSERT_EQ(reg.Modify(form).outcome, EditOutcome::Written);
    ExpectIndexAgreesWithAScan(dir, reg, "after the modify");
    EXPECT_EQ(reg.FindNumber(QStringLiteral("1001")), 2);
    EXPECT_EQ(reg.Add(Member(QStringLiteral("1001"))).outcome, EditOutcome::Beep);
    // Its old number is free again.
    EXPECT_EQ(reg.Add(Member(QStringLiteral("1002"))).outcome, EditOutcome::Written);
    ExpectIndexAgreesWithAScan(dir, reg, "after the modify and adds");

    // Record 2 deleted: 1001 now answers from record 3; "***" from record 2.
    GoTo(reg, 2);
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    ExpectIndexAgreesWithAScan(dir, reg, "after the delete");
    EXPECT_EQ(reg.FindNumber(QStringLiteral("1001")), 3);
    EXPECT_EQ(reg.FindNumber(QStringLiteral("***")), 2);
    GoTo(reg, 3);
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);
    EXPECT_EQ(reg.Add(Member(QStringLiteral("1001"))).outcome, EditOutcome::Written);
    ExpectIndexAgreesWithAScan(dir, reg, "after deleting both and adding again");

    // A reopened register builds the same answers from the files.
    StaffRegister reopened(dir.path());
    ASSERT_TRUE(reopened.Open());
    ExpectIndexAgreesWithAScan(dir, reopened, "reopened");
}

TEST(StaffBatch, EveryAddIsWrittenAtOnceAndOnTheDiskAtTheEnd)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    reg.BeginBatch();
    EXPECT_TRUE(reg.InBatch());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(reg.Add(Member(QString::number(1000 + i))).outcome, EditOutcome::Written);
        // The record and the count are with the system after each add.
        StaffFile other(dir.path());
        ASSERT_TRUE(other.OpenReadOnly());
        EXPECT_EQ(other.LastRecordNo(), i + 1);
        EXPECT_EQ(other.Read(i + 1).Key(), QString::number(1000 + i));
    }
    EXPECT_EQ(reg.Add(Member(QStringLiteral("1002"))).outcome, EditOutcome::Beep);
    ASSERT_TRUE(reg.EndBatch());
    EXPECT_FALSE(reg.InBatch());
    EXPECT_TRUE(reg.EndBatch()) << "a second end has nothing to do";
}

TEST(StaffBatch, AProgramStoppedInsideABatchLosesNoMember)
{
    test::TempDir dir;
    {
        StaffRegister first(dir.path());
        ASSERT_TRUE(first.Open());
        first.BeginBatch();
        ASSERT_EQ(first.Add(Member(QStringLiteral("1"))).outcome, EditOutcome::Written);
        ASSERT_EQ(first.Add(Member(QStringLiteral("2"))).outcome, EditOutcome::Written);
        // No EndBatch, no exit: the program stops here.
    }
    StaffRegister second(dir.path());
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(second.LastRecordNo(), 3);
    EXPECT_EQ(second.Add(Member(QStringLiteral("2"))).outcome, EditOutcome::Beep);
    ASSERT_EQ(second.Add(Member(QStringLiteral("3"))).outcome, EditOutcome::Written);
    EXPECT_EQ(second.FindNumber(QStringLiteral("3")), 4);
}

TEST(RecordFileSync, DeferredWritesReachTheSystemAtOnceAndTheDiskAtTheSync)
{
    test::TempDir dir;
    RecordFile file(dir.file(QStringLiteral("R.DAT")), 4);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(1, QByteArray("abcd")));
    EXPECT_FALSE(file.HasUnsyncedWrites());

    file.SetDeferredSync(true);
    ASSERT_TRUE(file.Write(2, QByteArray("efgh")));
    EXPECT_TRUE(file.HasUnsyncedWrites());
    EXPECT_EQ(dir.read(QStringLiteral("R.DAT")), QByteArray("abcdefgh"));
    ASSERT_TRUE(file.Sync());
    EXPECT_FALSE(file.HasUnsyncedWrites());

    file.SetDeferredSync(false);
    ASSERT_TRUE(file.Write(2, QByteArray("ijkl")));
    EXPECT_FALSE(file.HasUnsyncedWrites());
    EXPECT_EQ(dir.read(QStringLiteral("R.DAT")), QByteArray("abcdijkl"));
}

// The index is built at the first check after the opening: a modification
// and a deletion made before it are in it as the file holds them.
TEST(StaffIndex, EditsBeforeTheFirstCheckAreIndexedToo)
{
    test::TempDir dir;
    {
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open());
        for (const char16_t *n : {u"1001", u"1002", u"1003"})
            ASSERT_EQ(reg.Add(Member(QString::fromUtf16(n))).outcome, EditOutcome::Written);
    }
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open());
    GoTo(reg, 2);
    StaffForm form = FormOf(reg.Current());
    form[StaffNumberBox] = QStringLiteral("3003");
    ASSERT_EQ(reg.Modify(form).outcome, EditOutcome::Written);
    GoTo(reg, 3);
    ASSERT_EQ(reg.Delete().outcome, EditOutcome::Written);

    EXPECT_EQ(reg.Add(Member(QStringLiteral("3003"))).outcome, EditOutcome::Beep);
    EXPECT_EQ(reg.Add(Member(QStringLiteral("1001"))).outcome, EditOutcome::Written);
    EXPECT_EQ(reg.FindNumber(QStringLiteral("***")), 3);
    EXPECT_EQ(reg.FindNumber(QStringLiteral("1002")), std::nullopt);
    ExpectIndexAgreesWithAScan(dir, reg, "after edits before the first check");
}
