#pragma once

#include "core/records/Result.h"
#include "core/shell/Startup.h"

#include <QString>

#include <memory>
#include <vector>

namespace kq::staff {

// Why a writer could not take the data directory's lock.
enum class LockError {
    HeldByAnother, // another program writes there: wait for it
    Failed,        // the lock file cannot be made or used
};

// The kinds of fault of a register pair; a writer's refusal of a damaged
// register carries the kind of the first fault its message names.
enum class RegisterError {
    Unreadable,
    SizeNotWhole,
    AttendanceMissing,
    KeyMismatch,
    RecordNoMismatch,
    HeaderInvalid,
    HeaderBelowPairs,
    StaffFileShort,
    AttendanceWithoutStaff,
    CompactionBroken,
};

// The kind's stable English name, as kqctl shows it ("header_below_pairs").
QString RegisterErrorName(RegisterError error);

} // namespace kq::staff

template <> struct kq::ErrorAreaOf<kq::staff::LockError>
{
    static constexpr ErrorArea value = ErrorArea::Lock;
};
template <> struct kq::ErrorAreaOf<kq::staff::RegisterError>
{
    static constexpr ErrorArea value = ErrorArea::Register;
};

namespace kq::staff {

// The lock every writer of a data directory takes there, beside the
// program's own lock in its program directory: two program directories may
// name the same data directory.
inline const QString kDataLockName = QStringLiteral("kq-data.lock");

// A writer's hold on a data directory. Within one process the hold is
// shared (the tool's command and the register it opens take it both); a
// second process is refused.
class DataLock final
{
public:
    explicit DataLock(QString dataDir);
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    InstanceLock::Outcome Take();
    bool Held() const { return m_held != nullptr; }
    void Release();
    // What to tell the user after Take did not give Taken.
    QString Message() const { return m_message; }
    // The refusal after Take did not give Taken: its code and Message().
    Status Refusal() const;
    QString Path() const;

private:
    QString m_dataDir;
    std::shared_ptr<InstanceLock> m_held;
    QString m_message;
    LockError m_error = LockError::Failed;
};

// One fault of the register pair (RD_XX.DAT and KQ_JL.DAT).
struct RegisterFault final
{
    QString file; // RD_XX.DAT or KQ_JL.DAT
    qint64 record = 0;
    QString code;    // stable English name: RegisterErrorName(error)
    QString message; // what is wrong and what to do
    bool mendable = false;
    RegisterError error = RegisterError::Unreadable;
};

// The structure of a register pair: the header against the files' sizes,
// the attendance file there for every member, staff and attendance keys
// paired. Days, remarks and duplicate numbers are not looked at.
struct RegisterStructure final
{
    std::vector<RegisterFault> faults;
    int header = 0;              // the staff header's count as stored
    int lastCompletePair = 1;    // the last record that is live and paired with its own attendance record
    bool headerMendable = false; // raising the header to lastCompletePair mends the header faults
    bool Sound() const { return faults.empty(); }
};

RegisterStructure InspectPair(const QString &staffPath, const QString &attendancePath);
RegisterStructure InspectRegister(const QString &dataDir);

// The refusal a writer gives on a damaged register, with the code of its
// first fault; success when sound.
Status RequireSoundRegister(const QString &dataDir);

// The refusal naming the faults of a damaged register, as above.
Status DamagedRegisterRefusal(const QString &dataDir, const RegisterStructure &structure);

// What every writer does before it opens the register pair to write:
// finishes or rolls back an interrupted compaction, then refuses a register
// whose structure is damaged, naming the fault and the way to repair it.
Status PrepareDataForWriting(const QString &dataDir);

// The message naming a register's faults and pointing at the repair.
QString DamagedRegisterMessage(const QString &dataDir, const RegisterStructure &structure);

// What a repair found and did.
struct RepairReport final
{
    QStringList mended;              // done (or, in a dry run, to be done)
    std::vector<RegisterFault> left; // what the repair cannot mend, with what to do
    QStringList copies;              // the copies kept before writing
};

// Mends what is safe to mend: a staff header below its complete live pairs
// (or 0 and below) is raised to the last of them; leftovers of an
// interrupted compaction that cannot be completed are moved aside. With
// `apply` false nothing is written. The caller holds the locks.
Result<RepairReport> RepairRegister(const QString &dataDir, bool apply);

} // namespace kq::staff
