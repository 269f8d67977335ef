// A writer's refusal of a damaged register, or of a data directory another
// program holds, carries a code besides its message, so that callers act
// on the kind of refusal without reading its text.
#include "core/processing/DayRemark.h"
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/register/Repair.h"
#include "core/shell/Startup.h"
#include "core/staff/StaffRegister.h"
#include "support/LockHolder.h"
#include "support/RegisterDamage.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {

// Puts members 1002 to 1005 at records 2 to 5, all named 职工.
void FourMembers(const QString &dataDir)
{
    for (int n = 2; n <= 5; ++n)
        test::AddStaff(dataDir, n, QString::number(1000 + n), QStringLiteral("职工"));
}

// One kind of register damage, with the fault the inspection should list first.
struct Damage
{
    // Shown by SCOPED_TRACE so a failure names the damage.
    const char *name;
    // Changes the files of a sound register in the given data directory.
    std::function<void(const QString &)> apply;
    RegisterError first; // the fault the refusal names first
    const char *code;    // its stable name
};

// Built once and shared. Each entry breaks a register of four members in one way.
const std::vector<Damage> &Damages()
{
    static const std::vector<Damage> damages = {
        {"staff file a directory",
         [](const QString &d) {
             // The staff file is replaced by a directory of the same name, which cannot be read as
             // records.
             QFile::remove(StaffFile::PathIn(d));
             QDir(d).mkdir(QStringLiteral("RD_XX.DAT"));
         },
         RegisterError::Unreadable, "unreadable"},
        {"staff file not whole records",
         [](const QString &d) {
             QFile f(StaffFile::PathIn(d));
             // One extra byte leaves the staff file no longer a whole number of records.
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         },
         RegisterError::SizeNotWhole, "size_not_whole"},
        {"attendance file cut before the last member",
         [](const QString &d) { QFile(AttendanceFile::PathIn(d)).resize(4 * kAttendanceRecordLength); },
         RegisterError::AttendanceMissing, "attendance_missing"},
        {"a RecordNo pointing at another member", [](const QString &d) { test::SetStaffRecordNo(d, 4, 2); },
         RegisterError::KeyMismatch, "key_mismatch"},
        {"a RecordNo pointing at an empty attendance record",
         [](const QString &d) {
             // The member at record 5 is pointed at attendance record 4, whose key is then
             // cleared. The pointer lands on an empty record rather than on another member's.
             test::SetStaffRecordNo(d, 5, 4);
             AttendanceFile a(d);
             ASSERT_TRUE(a.Open().ok());
             AttendanceRecord r = a.Read(4);
             r.SetStaffKey(QString());
             ASSERT_TRUE(a.Write(4, r).ok());
         },
         RegisterError::RecordNoMismatch, "record_no_mismatch"},
        {"header 0", [](const QString &d) { test::SetStaffHeader(d, 0); }, RegisterError::HeaderInvalid,
         "header_invalid"},
        {"header below the members", [](const QString &d) { test::SetStaffHeader(d, 3); },
         RegisterError::HeaderBelowPairs, "header_below_pairs"},
        {"staff file cut below the header",
         [](const QString &d) { QFile(StaffFile::PathIn(d)).resize(4 * kStaffRecordLength); },
         RegisterError::StaffFileShort, "staff_file_short"},
        {"staff file emptied", [](const QString &d) { QFile(StaffFile::PathIn(d)).resize(0); },
         RegisterError::AttendanceWithoutStaff, "attendance_without_staff"},
    };
    return damages;
}

} // namespace

// The names are fixed text that callers may compare. CompactionBroken is included even though no
// damage here causes it.
TEST(RegisterErrors, EveryKindHasItsStableName)
{
    const std::vector<std::pair<RegisterError, const char *>> names = {
        {RegisterError::Unreadable, "unreadable"},
        {RegisterError::SizeNotWhole, "size_not_whole"},
        {RegisterError::AttendanceMissing, "attendance_missing"},
        {RegisterError::KeyMismatch, "key_mismatch"},
        {RegisterError::RecordNoMismatch, "record_no_mismatch"},
        {RegisterError::HeaderInvalid, "header_invalid"},
        {RegisterError::HeaderBelowPairs, "header_below_pairs"},
        {RegisterError::StaffFileShort, "staff_file_short"},
        {RegisterError::AttendanceWithoutStaff, "attendance_without_staff"},
        {RegisterError::CompactionBroken, "compaction_broken"},
    };
    for (const auto &[error, name] : names)
        EXPECT_EQ(RegisterErrorName(error), QString::fromLatin1(name));
}

// Each fault carries its kind, and every writer's refusal the kind of the
// first fault its message names; the message is the one it always was.
TEST(RegisterErrors, EveryRefusalCarriesTheKindOfItsFirstFault)
{
    // Each damage gets a fresh directory, so one damage never sees another's files.
    for (const Damage &damage : Damages()) {
        SCOPED_TRACE(damage.name);
        test::TempDir dir;
        FourMembers(dir.path());
        damage.apply(dir.path());
        const RegisterStructure structure = InspectRegister(dir.path());
        ASSERT_FALSE(structure.Sound());
        // The first fault listed decides the code each refusal carries.
        EXPECT_EQ(structure.faults.front().error, damage.first);
        // Every fault's code string is the name of its own kind.
        for (const RegisterFault &f : structure.faults)
            EXPECT_EQ(f.code, RegisterErrorName(f.error));
        const QString message = DamagedRegisterMessage(dir.path(), structure);
        EXPECT_TRUE(message.contains(QString::fromLatin1(damage.code))) << message.toStdString();

        // Each entry point is checked in turn. All must refuse with the same code, and where the
        // message is compared, with the same text as DamagedRegisterMessage.
        const Status required = RequireSoundRegister(dir.path());
        EXPECT_EQ(required.code(), ErrorCode(damage.first));
        EXPECT_EQ(required.error(), message);
        const Status prepared = PrepareDataForWriting(dir.path());
        EXPECT_EQ(prepared.code(), ErrorCode(damage.first));
        StaffRegister reg(dir.path());
        const Status opened = reg.Open();
        EXPECT_EQ(opened.code(), ErrorCode(damage.first));
        EXPECT_EQ(opened.error(), message);
        // The register is closed before the next writer opens the same directory.
        reg.Close();
        const Result<int> deleted = DeleteStaffNumber(dir.path(), QStringLiteral("1003"));
        EXPECT_EQ(deleted.code(), ErrorCode(damage.first));
        EXPECT_EQ(deleted.error(), message);
        AttendanceFile attendance(dir.path());
        RemarksFile remarks(dir.path());
        // The remark writer is tried only when both of its files open.
        if (attendance.Open() && remarks.Open()) {
            AttendanceRecord buffer;
            const auto remark =
                SaveDayRemark(attendance.DataDir(), RemarkTarget{2, 0, {}, DayPlace{{3, 2024}, 5}},
                              QStringLiteral("x"), buffer);
            EXPECT_EQ(remark.code(), ErrorCode(damage.first));
        }
    }
}

// The mend refuses with the code of what it will not mend.
TEST(RegisterErrors, TheMendRefusesWithTheKindOfTheFault)
{
    test::TempDir dir;
    FourMembers(dir.path());
    // Record 4's pointer names the attendance of member 2, which is a fault the mend will not
    // touch.
    test::SetStaffRecordNo(dir.path(), 4, 2);
    const Result<RepairReport> mended = MendHeader(dir.path());
    ASSERT_FALSE(mended.ok());
    EXPECT_EQ(mended.code(), ErrorCode(RegisterError::KeyMismatch));
}

TEST(RegisterErrors, ALockThatCannotBeMadeSaysSoByItsCode)
{
    test::TempDir dir;
    FourMembers(dir.path());
    // A directory in the lock's place makes the lock impossible to take, which is different from
    // another holder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kDataLockName));
    DataLock lock(dir.path());
    ASSERT_EQ(lock.Take(), InstanceLock::Outcome::Failed);
    EXPECT_EQ(lock.Refusal().code(), ErrorCode(LockError::Failed));
    // The refusal carries the lock's own message, and the register's Open passes that same message
    // on.
    EXPECT_EQ(lock.Refusal().error(), lock.Message());
    StaffRegister reg(dir.path());
    const Status opened = reg.Open();
    EXPECT_EQ(opened.code(), ErrorCode(LockError::Failed));
    EXPECT_EQ(opened.error(), lock.Message());
}

// Another process's hold: the code says wait, and no mend is offered.
TEST(RegisterErrors, AnotherWritersLockSaysWaitByItsCode)
{
    test::TempDir dir;
    FourMembers(dir.path());
    test::SetStaffHeader(dir.path(), 3); // the mendable fault: still no offer beside another writer
    // Holds the data lock in another process for the rest of the test.
    const test::DataLockHeldElsewhere other(dir.path());
    ASSERT_TRUE(other.Held());
    DataLock mine(dir.path());
    EXPECT_EQ(mine.Take(), InstanceLock::Outcome::HeldByAnother);
    EXPECT_EQ(mine.Refusal().code(), ErrorCode(LockError::HeldByAnother));
    StaffRegister reg(dir.path());
    const Status opened = reg.Open();
    EXPECT_EQ(opened.code(), ErrorCode(LockError::HeldByAnother));
    EXPECT_EQ(opened.error(), mine.Message());
    EXPECT_EQ(DeleteStaffNumber(dir.path(), QStringLiteral("1003")).code(),
              ErrorCode(LockError::HeldByAnother));
    // Even the mend for a low header refuses while another process holds the lock.
    EXPECT_EQ(MendHeader(dir.path()).code(), ErrorCode(LockError::HeldByAnother));
}
