/*
 * Checks the staff register pair (RD_XX.DAT for staff records, KQ_JL.DAT for attendance records)
 * for structural faults, shares one per-process lock on a data directory, and repairs what can be
 * repaired. Inspector reads both files once. It walks the live staff records, checking that each
 * one's RecordNo points to an attendance record carrying the same staff number, then scans the
 * attendance records that no staff record reaches. PrepareDataForWriting first settles any
 * interrupted compaction and then requires a sound register. RepairRegister deals with compaction
 * leftovers before it inspects the pair, and may rewrite the staff header after keeping a copy
 * that has been pushed to disk.
 */
#include "core/staff/RegisterGuard.h"

#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FileSync.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/staff/Compaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <limits>
#include <map>
#include <mutex>
#include <optional>

namespace kq::staff {

namespace {

const QString kStaffName = QStringLiteral("RD_XX.DAT");
const QString kAttendanceName = QStringLiteral("KQ_JL.DAT");
// The largest int16 value, 32767. The inspection reads at most this many staff records, so records
// of a larger file are not looked at.
constexpr int kMaxRecordNo = std::numeric_limits<std::int16_t>::max();
// Beyond this many faults of one kind, one more line counts the rest.
constexpr int kFaultsShownPerKind = 10;

// Guards the registry below, in Take and in Release alike.
std::mutex &RegistryMutex()
{
    static std::mutex m;
    return m;
}

// Maps a directory's absolute path to the InstanceLock held for it. The weak pointers let the lock
// go once no DataLock holds it any more; the expired entry is then replaced by the next Take.
std::map<QString, std::weak_ptr<InstanceLock>> &Registry()
{
    static std::map<QString, std::weak_ptr<InstanceLock>> r;
    return r;
}

// The staff number as the attendance record keeps it: cut to 10 bytes.
QString StoredAttendanceKey(const QString &staffKey)
{
    // EncodeField cuts the number to 10 bytes in the file's text encoding, and the result is
    // decoded and stripped the same way AttendanceKey reads a key back, so the two compare equal.
    // A longer number keeps only its first 10 bytes.
    return StripSpaces(DecodeText(EncodeField(staffKey, 10)));
}

// Builds one RegisterStructure in m_out, so each instance is meant for a single Run.
class Inspector final
{
public:
    Inspector(const QString &staffPath, const QString &attendancePath)
        : m_staff(staffPath), m_attendance(attendancePath)
    {}

    RegisterStructure Run()
    {
        // A missing file is not a fault; it is inspected as empty. An unreadable file ends the
        // inspection with only the "unreadable" fault.
        if (!OpenIfPresent(m_staff, kStaffName) || !OpenIfPresent(m_attendance, kAttendanceName))
            return m_out;
        const qint64 staffSize = m_staff.isOpen() ? m_staff.size() : 0;
        const qint64 attendanceSize = m_attendance.isOpen() ? m_attendance.size() : 0;
        // Rounded up, so a trailing partial record still counts. For example, a size of two and a
        // half records gives 3.
        m_attendanceCount = (attendanceSize + kAttendanceRecordLength - 1) / kAttendanceRecordLength;
        if (staffSize % kStaffRecordLength != 0)
            Add(kStaffName, 0, "size_not_whole",
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍；请从备份恢复 RD_XX.DAT")
                    .arg(staffSize)
                    .arg(kStaffRecordLength));
        if (attendanceSize % kAttendanceRecordLength != 0)
            Add(kAttendanceName, 0, "size_not_whole",
                QStringLiteral("文件长度 %1 字节不是 %2 的整数倍；请从备份恢复 KQ_JL.DAT")
                    .arg(attendanceSize)
                    .arg(kAttendanceRecordLength));

        // Rounded up the same way and capped at kMaxRecordNo; all the bytes are read at once,
        // before the loop.
        const qint64 staffCount =
            std::min<qint64>((staffSize + kStaffRecordLength - 1) / kStaffRecordLength, kMaxRecordNo);
        const QByteArray bytes =
            m_staff.isOpen() ? m_staff.read(staffCount * kStaffRecordLength) : QByteArray();
        // Record numbers are 1-based: record n starts at (n-1) record lengths.
        const auto recordAt = [&bytes](qint64 n) {
            return StaffRecord::FromBytes(bytes.mid((n - 1) * kStaffRecordLength, kStaffRecordLength));
        };
        // Record 1 is the header, whose RecordNo field holds the last record number; an empty file
        // gives 0. Raising last to at least 1 keeps the loop bounds valid when the header is 0.
        m_out.header = staffCount >= 1 ? recordAt(1).recordNo : 0;
        const int last = std::max(m_out.header, 1);

        // The highest record past the header that is a whole pair: its RecordNo equals its own
        // position and its attendance record carries its key.
        int completeBeyond = 0;
        for (qint64 r = 2; r <= staffCount; ++r) {
            const StaffRecord record = recordAt(r);
            if (!record.IsLive())
                continue;
            const QString key = record.Key();
            const QString expected = StoredAttendanceKey(key);
            // A record past the header is not a fault by itself; it only shows that the header is
            // too low.
            if (r > last) {
                if (record.recordNo == r && AttendanceKey(r) == expected)
                    completeBeyond = static_cast<int>(r);
                continue;
            }
            // The attendance record this staff record points to.
            const int pair = record.recordNo;
            if (pair < 2)
                continue; // the compaction gives it a fresh attendance record
            const std::optional<QString> attendanceKey = AttendanceKey(pair);
            if (!attendanceKey) {
                Add(kAttendanceName, pair, "attendance_missing",
                    QStringLiteral("职工记录 %1（工号 %2）的考勤记录 %3 不在 KQ_JL.DAT 中（文件只有 %4 "
                                   "个记录）；请从备份恢复 KQ_JL.DAT")
                        .arg(r)
                        .arg(key)
                        .arg(pair)
                        .arg(m_attendanceCount));
            } else if (!attendanceKey->isEmpty() && *attendanceKey != expected) {
                // An empty attendance key is not a mismatch; only a different staff number is.
                Add(kAttendanceName, pair, "key_mismatch",
                    QStringLiteral("职工记录 %1（工号 %2）指向的考勤记录 %3 属于工号 %4；请从备份恢复 "
                                   "RD_XX.DAT 和 KQ_JL.DAT")
                        .arg(r)
                        .arg(key)
                        .arg(pair)
                        .arg(*attendanceKey));
            } else if (pair != r) {
                // Reached only when the attendance record's key is empty or matches, but the pair
                // sits at a different number from the staff record.
                Add(kStaffName, r, "record_no_mismatch",
                    QStringLiteral("职工记录 %1（工号 %2）的 RecordNo 为 %3，应为 %1；请从备份恢复 RD_XX.DAT")
                        .arg(r)
                        .arg(key)
                        .arg(pair));
            } else if (!attendanceKey->isEmpty()) {
                // Only a pair with the same number and a non-empty matching key counts. The loop
                // runs upward, so this ends at the highest such pair.
                m_out.lastCompletePair = static_cast<int>(r);
            }
        }
        if (completeBeyond > 0) {
            // A complete pair past the header overrides lastCompletePair, and its fault is marked
            // mendable. For example, with header 5 and records 6 and 7 both complete pairs,
            // completeBeyond is 7 and a repair sets the header to 7.
            m_out.lastCompletePair = completeBeyond;
            Add(kStaffName, 1, m_out.header < 1 ? "header_invalid" : "header_below_pairs",
                QStringLiteral("表头的最后记录号为 %1，记录 %2 及以前却有完整的在册职工，程序看不到它们，"
                               "新增会覆盖它们；运行 kqctl repair --apply 把表头改为 %2")
                    .arg(m_out.header)
                    .arg(completeBeyond),
                true);
        }
        // Attendance records that carry a member where no staff record can
        // reach them: their staff records are lost (a staff file cut short,
        // emptied or missing), and a compaction would drop them.
        // Record 1 of both files is a header, never a member.
        const qint64 reach = std::max<qint64>({std::min<qint64>(last, staffCount), completeBeyond, 1});
        // Starts after the farthest number any staff record reaches. For example, with header 8, a
        // staff file of 5 records and 10 attendance records, reach is 5: live keys at 6 to 8 give
        // staff_file_short, and live keys at 9 and 10 give attendance_without_staff.
        for (qint64 n = reach + 1; n <= m_attendanceCount; ++n) {
            const QString key = *AttendanceKey(n);
            // Empty and deleted attendance records belong to nobody and are skipped.
            if (key.isEmpty() || key == kDeletedMark)
                continue;
            if (n <= last)
                Add(kStaffName, 1, "staff_file_short",
                    QStringLiteral(
                        "表头的最后记录号为 %1，文件却只有 %2 个记录，考勤记录 %3（工号 %4）的职工记录"
                        "已丢失；请从备份恢复 RD_XX.DAT")
                        .arg(last)
                        .arg(staffCount)
                        .arg(n)
                        .arg(key));
            else
                Add(kAttendanceName, n, "attendance_without_staff",
                    QStringLiteral(
                        "考勤记录 %1（工号 %2）在职工表头的最后记录号 %3 之后，没有职工记录与它配对；"
                        "请从备份恢复 RD_XX.DAT")
                        .arg(n)
                        .arg(key)
                        .arg(last));
        }
        // The header may be mended only when a complete pair lies past it and every listed fault
        // is mendable; any other fault blocks the header repair.
        m_out.headerMendable = completeBeyond > 0;
        for (const RegisterFault &f : m_out.faults)
            m_out.headerMendable = m_out.headerMendable && f.mendable;
        return m_out;
    }

private:
    // Returns true both for an absent file, which stays closed and reads as size 0, and for an
    // opened one.
    bool OpenIfPresent(QFile &file, const QString &name)
    {
        if (!file.exists() || file.open(QIODevice::ReadOnly))
            return true;
        Add(name, 0, "unreadable",
            QStringLiteral("无法读取 %1：%2").arg(file.fileName(), file.errorString()));
        return false;
    }

    std::optional<QString> AttendanceKey(qint64 n)
    {
        // An out-of-range number yields nullopt, which the staff loop reports as
        // attendance_missing. The key is the first 10 bytes of the record.
        if (n < 1 || n > m_attendanceCount || !m_attendance.seek((n - 1) * kAttendanceRecordLength))
            return std::nullopt;
        return StripSpaces(DecodeText(m_attendance.read(10)));
    }

    // Counts faults per code. The first kFaultsShownPerKind faults are kept, the next one adds a
    // single summary line with record 0, and later ones are only counted.
    void Add(const QString &file, qint64 record, const char *code, const QString &message,
             bool mendable = false)
    {
        const QString kind = QString::fromLatin1(code);
        const int seen = ++m_perKind[kind];
        if (seen <= kFaultsShownPerKind) {
            m_out.faults.push_back({file, record, kind, message, mendable});
        } else if (seen == kFaultsShownPerKind + 1) {
            m_out.faults.push_back({file, 0, kind, QStringLiteral("同类问题还有更多，未一一列出"), mendable});
        }
    }

    QFile m_staff;
    QFile m_attendance;
    qint64 m_attendanceCount = 0;
    RegisterStructure m_out;
    QHash<QString, int> m_perKind;
};

// Local time to the second, used in the names of kept copies; two calls within one second give the
// same text.
QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

DataLock::DataLock(QString dataDir) : m_dataDir(std::move(dataDir)) {}

DataLock::~DataLock()
{
    Release();
}

QString DataLock::Path() const
{
    return QDir(m_dataDir).filePath(kDataLockName);
}

// A DataLock that already holds the lock returns at once. Another DataLock of this process for the
// same directory shares the live InstanceLock instead of taking the lock file a second time.
InstanceLock::Outcome DataLock::Take()
{
    if (m_held)
        return InstanceLock::Outcome::Taken;
    m_message.clear();
    const QString key = QFileInfo(m_dataDir).absoluteFilePath();
    std::lock_guard<std::mutex> guard(RegistryMutex());
    // operator[] creates an empty entry for a new key, and lock() on an empty or expired entry
    // gives null, so control then falls through to take a fresh lock.
    if (std::shared_ptr<InstanceLock> shared = Registry()[key].lock()) {
        m_held = std::move(shared);
        return InstanceLock::Outcome::Taken;
    }
    auto lock = std::make_shared<InstanceLock>(m_dataDir, kDataLockName);
    const InstanceLock::Outcome outcome = lock->Take();
    switch (outcome) {
    case InstanceLock::Outcome::Taken:
        // Only a lock that was taken is registered. On the other two outcomes m_held stays empty
        // and m_message says why.
        Registry()[key] = lock;
        m_held = std::move(lock);
        break;
    case InstanceLock::Outcome::HeldByAnother:
        m_message = QStringLiteral("数据目录 %1 正由另一个程序写入（锁文件 %2），请等它结束后再试")
                        .arg(QDir::toNativeSeparators(m_dataDir), QDir::toNativeSeparators(Path()));
        break;
    case InstanceLock::Outcome::Failed:
        m_message = lock->Problem();
        break;
    }
    return outcome;
}

// Resetting under the registry mutex means a concurrent Take sees either the live lock or an
// expired pointer.
void DataLock::Release()
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    m_held.reset();
}

RegisterStructure InspectPair(const QString &staffPath, const QString &attendancePath)
{
    return Inspector(staffPath, attendancePath).Run();
}

RegisterStructure InspectRegister(const QString &dataDir)
{
    return InspectPair(StaffFile::PathIn(dataDir), AttendanceFile::PathIn(dataDir));
}

// The message names only the first fault in full and counts the others; it is empty when there are
// no faults.
QString DamagedRegisterMessage(const QString &dataDir, const RegisterStructure &structure)
{
    if (structure.faults.empty())
        return {};
    const RegisterFault &first = structure.faults.front();
    QString where = first.file;
    if (first.record > 0)
        where += QStringLiteral(" 记录 %1").arg(first.record);
    QString text =
        QStringLiteral("数据目录 %1 的职工名册结构有误，为免破坏数据，没有写入任何内容。\n%2（%3）：%4")
            .arg(QDir::toNativeSeparators(dataDir), where, first.code, first.message);
    if (structure.faults.size() > 1)
        text += QStringLiteral("\n另有 %1 处问题。").arg(structure.faults.size() - 1);
    text += QStringLiteral("\n请运行 kqctl repair 查看问题，kqctl repair --apply 修复能安全修复的部分。");
    return text;
}

Status RequireSoundRegister(const QString &dataDir)
{
    const RegisterStructure structure = InspectRegister(dataDir);
    if (structure.Sound())
        return {};
    return Status::failure(DamagedRegisterMessage(dataDir, structure));
}

// Recovery must come first: until an interrupted compaction is settled, the files on disk may not
// be the pair to inspect.
Status PrepareDataForWriting(const QString &dataDir)
{
    if (Status s = RecoverInterruptedCompaction(dataDir); !s)
        return s;
    return RequireSoundRegister(dataDir);
}

// With apply false, the function only reports what it would do. With apply true, it does each step
// and fails at the first step that fails; copies are kept before any file is changed.
Result<RepairReport> RepairRegister(const QString &dataDir, bool apply)
{
    using R = Result<RepairReport>;
    RepairReport report;
    const QString stamp = Stamp();

    // Leftovers of an interrupted compaction first: what the pair is depends on them.
    const CompactionState state = InspectCompaction(dataDir);
    switch (state.kind) {
    case CompactionState::Kind::None:
        break;
    case CompactionState::Kind::Complete:
        report.mended.append(QStringLiteral("完成被中断的压缩：换上完整的新文件 RD_XX.tem、KQ_JL.tem"));
        if (apply) {
            if (Status s = RecoverInterruptedCompaction(dataDir); !s)
                return R::failure(s.error());
        }
        break;
    case CompactionState::Kind::Uncommitted:
    case CompactionState::Kind::Broken: {
        report.mended.append(state.kind == CompactionState::Kind::Broken
                                 ? QStringLiteral("中断的压缩留下的新文件不完整：移到一旁，保留原有的文件")
                                 : QStringLiteral("未完成的压缩留下的临时文件：移到一旁"));
        if (apply) {
            const Result<QStringList> moved =
                MoveCompactionLeftoversAside(dataDir, QStringLiteral(".") + stamp);
            if (!moved)
                return R::failure(moved.error());
            report.copies += *moved;
        }
        break;
    }
    case CompactionState::Kind::HalfSwitched:
        // Nothing is done here, even with apply: the report returns at once, with this single
        // fault left to be restored by hand.
        report.left.push_back(
            {QStringLiteral("RD_XX.ok"), 0, QStringLiteral("compaction_broken"),
             QStringLiteral("压缩换上新文件时中断，而剩下的新文件不完整；请从备份恢复 RD_XX.DAT "
                            "和 KQ_JL.DAT，再删除 RD_XX.ok 和 KQ_JL.tem"),
             false});
        return report;
    }

    RegisterStructure structure = InspectRegister(dataDir);
    // In a dry run, a Complete compaction is not yet in place, so the temporary pair is inspected
    // as what the register will be after apply.
    if (!apply && state.kind == CompactionState::Kind::Complete)
        structure = InspectPair(StaffTemporaryIn(dataDir), AttendanceTemporaryIn(dataDir));
    if (structure.headerMendable) {
        report.mended.append(QStringLiteral("RD_XX.DAT 表头的最后记录号 %1 改为 %2（最后一个完整的在册职工）")
                                 .arg(structure.header)
                                 .arg(structure.lastCompletePair));
        if (apply) {
            const QString path = StaffFile::PathIn(dataDir);
            // Two repairs within one second must not refuse for want of a
            // name: the second copy gets a number.
            QString copy = path + QStringLiteral(".repair-") + stamp;
            // If the copy's name is taken, "-2", then "-3" and so on are appended until a free
            // name is found.
            for (int n = 2; QFileInfo::exists(copy); ++n)
                copy = path + QStringLiteral(".repair-") + stamp + u'-' + QString::number(n);
            if (!QFile::copy(path, copy))
                return R::failure(QStringLiteral("无法保留副本 %1，未作修改").arg(copy));
            {
                QFile kept(copy);
                // Reopening the copy to sync it pushes it to disk before the header is rewritten,
                // so an interruption mid-write still leaves the copy.
                if (!kept.open(QIODevice::ReadWrite) || !SyncToDisk(kept))
                    return R::failure(QStringLiteral("无法保留副本 %1，未作修改").arg(copy));
            }
            report.copies.append(copy);
            StaffFile staff(dataDir);
            if (Status s = staff.Open(); !s)
                return R::failure(s.error());
            if (Status s = staff.WriteHeader(structure.lastCompletePair); !s)
                return R::failure(s.error());
            // Inspecting again after the write lets report.left list only what remains.
            structure = InspectRegister(dataDir);
        } else {
            // When the header is mendable, every fault is mendable, and the header rewrite would
            // clear them all; so a dry run leaves nothing.
            structure.faults.clear();
        }
    }
    report.left = structure.faults;
    return report;
}

} // namespace kq::staff
