// The compaction copies the attendance records in runs straight from the
// old file: wherever a run starts or stops (a deleted member, a gap, a
// member without a pair, the end of the file, the size of one write), the
// result must be what copying record by record gives.
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/staff/StaffRegister.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {
const QDate kToday(2023, 3, 10);
const QString kStaffName = QStringLiteral("RD_XX.DAT");
const QString kAttName = QStringLiteral("KQ_JL.DAT");
constexpr int kStaffLength = 122;
constexpr int kAttLength = 3500;
constexpr int kRecordNoOffset = 120;

struct Member
{
    QString number;     // as stored; "***" for a deleted one, empty for a gap
    bool paired = true; // false: RecordNo 0, the compaction gives a fresh record
};

struct Pair
{
    QByteArray staff;
    QByteArray attendance;
};

// A register in memory: staff record r + 2 for members[i]; a live member's
// attendance record at its own number, every byte of it saying whose it is.
Pair MakeRegister(const QList<Member> &members)
{
    const int count = static_cast<int>(members.size()) + 1;
    Pair p;
    StaffRecord header = StaffRecord::FromBytes({});
    header.recordNo = static_cast<std::int16_t>(count);
    p.staff = header.ToBytes();
    AttendanceRecord attHeader;
    attHeader.SetStaffKey(QString::number(count));
    p.attendance = attHeader.ToBytes();
    for (int i = 0; i < members.size(); ++i) {
        const int r = i + 2;
        const Member &m = members[i];
        StaffRecord s = StaffRecord::FromBytes({});
        QByteArray att(kAttLength, '\0');
        if (!m.number.isEmpty()) {
            s.name = QStringLiteral("职工%1").arg(r);
            s.staffNumber = m.number;
            s.wageGrade = static_cast<std::int16_t>(r);
            s.recordNo = static_cast<std::int16_t>(m.paired ? r : 0);
            if (m.paired) {
                for (int k = 18; k < kAttLength; ++k)
                    att[k] = static_cast<char>((k * 7 + r) & 0xFF);
                AttendanceRecord a = AttendanceRecord::FromBytes(att);
                a.SetStaffKey(StripSpaces(m.number));
                a.SetRecordDate(DateToSerial(QDate(2000, 1, 1).addDays(r)));
                att = a.ToBytes();
            }
        }
        p.staff += s.ToBytes();
        p.attendance += att;
    }
    return p;
}

// The compaction done the plain way: one record after another.
Pair CompactedOneByOne(const Pair &old)
{
    const int last = StaffRecord::FromBytes(old.staff.first(kStaffLength)).recordNo;
    Pair out;
    int n = 1;
    for (int r = 2; r <= last; ++r) {
        QByteArray staff = old.staff.mid(qsizetype(r - 1) * kStaffLength, kStaffLength);
        const QString key = StripSpaces(DecodeText(QByteArrayView(staff).sliced(82, 12)));
        if (key.isEmpty() || key == QStringLiteral("***"))
            continue;
        const int recordNo = StaffRecord::FromBytes(staff).recordNo;
        PutI16(staff, kRecordNoOffset, static_cast<std::int16_t>(++n));
        out.staff += staff;
        if (recordNo < 2) {
            AttendanceRecord fresh;
            SetUpAttendance(fresh, key, kToday);
            out.attendance += fresh.ToBytes();
        } else {
            out.attendance += old.attendance.mid(qsizetype(recordNo - 1) * kAttLength, kAttLength);
        }
    }
    QByteArray staffHeader(kStaffLength, '\0');
    PutI16(staffHeader, kRecordNoOffset, static_cast<std::int16_t>(n));
    AttendanceRecord attHeader;
    attHeader.SetStaffKey(QString::number(n));
    return {staffHeader + out.staff, attHeader.ToBytes() + out.attendance};
}

QList<Member> Numbered(int count, const std::function<Member(int i, const QString &number)> &shape)
{
    QList<Member> members;
    for (int i = 0; i < count; ++i)
        members.append(shape(i, QString::number(10000 + i)));
    return members;
}

Member Live(const QString &number)
{
    return {number, true};
}

const QString kDeleted = QStringLiteral("***");

struct Case
{
    const char *name;
    QList<Member> members;
};

QList<Case> Cases()
{
    return {
        {"deleted at the start",
         Numbered(12, [](int i, const QString &n) { return i < 3 ? Member{kDeleted} : Live(n); })},
        {"deleted at the end",
         Numbered(12, [](int i, const QString &n) { return i >= 9 ? Member{kDeleted} : Live(n); })},
        {"deleted one after another in the middle",
         Numbered(12, [](int i, const QString &n) { return i >= 4 && i < 8 ? Member{kDeleted} : Live(n); })},
        {"gaps and deletions alternating", Numbered(12,
                                                    [](int i, const QString &n) {
                                                        return i % 3 == 0   ? Member{}
                                                               : i % 3 == 1 ? Member{kDeleted}
                                                                            : Live(n);
                                                    })},
        {"members without a pair between paired ones", Numbered(12,
                                                                [](int i, const QString &n) {
                                                                    return Member{n, i % 4 != 1 && i != 11};
                                                                })},
        {"everyone deleted", Numbered(5, [](int, const QString &) { return Member{kDeleted}; })},
        {"nobody deleted", Numbered(7, [](int, const QString &n) { return Live(n); })},
        // Several megabytes: runs longer than one write, cut by a deletion
        // every 50 members and a member without a pair every 97.
        {"a large register", Numbered(900,
                                      [](int i, const QString &n) {
                                          return i % 50 == 7 ? Member{kDeleted} : Member{n, i % 97 != 3};
                                      })},
        // Staff numbers whose stored attendance key is not the plain number:
        // double-byte characters, inner spaces, more than ten bytes.
        {"staff numbers that are not short ASCII",
         {Live(QStringLiteral("工号12345")),
          Live(QStringLiteral("10 01")),
          {kDeleted},
          Live(QStringLiteral("AB123456789X")),
          Live(QStringLiteral("编号工号A1")),
          Live(QStringLiteral("工号工号工号")),
          Live(QStringLiteral("1002"))}},
    };
}
} // namespace

TEST(StaffCompactionRuns, GivesWhatCopyingRecordByRecordGives)
{
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        const Pair old = MakeRegister(c.members);
        const Pair expected = CompactedOneByOne(old);
        test::TempDir dir;
        dir.write(kStaffName, old.staff);
        dir.write(kAttName, old.attendance);
        const Result<int> n = CompactRegister(dir.path(), kToday);
        ASSERT_TRUE(n) << n.error().toStdString();
        EXPECT_EQ(*n, expected.staff.size() / kStaffLength);
        const QByteArray staff = dir.read(kStaffName);
        const QByteArray att = dir.read(kAttName);
        ASSERT_EQ(staff.size(), expected.staff.size());
        ASSERT_EQ(att.size(), expected.attendance.size());
        for (qsizetype r = 0; r < staff.size() / kStaffLength; ++r) {
            ASSERT_EQ(staff.mid(r * kStaffLength, kStaffLength),
                      expected.staff.mid(r * kStaffLength, kStaffLength))
                << "staff record " << r + 1;
            ASSERT_EQ(att.mid(r * kAttLength, kAttLength),
                      expected.attendance.mid(r * kAttLength, kAttLength))
                << "attendance record " << r + 1;
        }
        EXPECT_FALSE(dir.exists(QStringLiteral("RD_XX.tem")));
        EXPECT_FALSE(dir.exists(QStringLiteral("KQ_JL.tem")));
        EXPECT_FALSE(QFile::exists(CompactionMarkerIn(dir.path())));
    }
}

// An attendance file that ends inside a record is not a register the
// compaction rewrites: it refuses and leaves both files as they were.
TEST(StaffCompactionRuns, AnAttendanceFileEndingInsideARecordIsLeftAlone)
{
    const QList<Member> members =
        Numbered(6, [](int i, const QString &n) { return i == 2 ? Member{kDeleted} : Live(n); });
    const Pair old = MakeRegister(members);
    for (const qsizetype cut : {qsizetype(kAttLength / 2), qsizetype(10), qsizetype(kAttLength - 1)}) {
        SCOPED_TRACE(cut);
        test::TempDir dir;
        const QByteArray shortAttendance = old.attendance.first(old.attendance.size() - cut);
        dir.write(kStaffName, old.staff);
        dir.write(kAttName, shortAttendance);
        EXPECT_FALSE(CompactRegister(dir.path(), kToday));
        EXPECT_EQ(dir.read(kStaffName), old.staff);
        EXPECT_EQ(dir.read(kAttName), shortAttendance);
        EXPECT_FALSE(dir.exists(QStringLiteral("RD_XX.tem")));
        EXPECT_FALSE(dir.exists(QStringLiteral("KQ_JL.tem")));
    }
}

// With no attendance file to map (it is empty), every survivor gets a fresh
// attendance record, as record by record.
TEST(StaffCompactionRuns, AnEmptyAttendanceFileGivesFreshRecords)
{
    const QList<Member> members = Numbered(8, [](int i, const QString &n) {
        return i % 3 == 0 ? Member{kDeleted} : Member{n, false};
    });
    Pair old = MakeRegister(members);
    old.attendance.clear();
    const Pair expected = CompactedOneByOne(old);
    test::TempDir dir;
    dir.write(kStaffName, old.staff);
    dir.write(kAttName, old.attendance);
    const Result<int> n = CompactRegister(dir.path(), kToday);
    ASSERT_TRUE(n) << n.error().toStdString();
    EXPECT_EQ(dir.read(kStaffName), expected.staff);
    EXPECT_EQ(dir.read(kAttName), expected.attendance);
}
