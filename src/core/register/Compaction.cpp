#include "core/register/Compaction.h"

#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/FileSync.h"
#include "core/records/RecordFile.h"
#include "core/records/RegularFile.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/DataLock.h"
#include "core/register/Register.h"
#include "core/register/StaffKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace kq::reg {

namespace {

constexpr const StaffField &kNumberField = StaffFieldNamed("staff_number");
constexpr const StaffField &kRecordNoField = StaffFieldNamed("record_no");

class Boundaries final
{
public:
    explicit Boundaries(const CompactionHook &hook) : m_hook(hook) {}
    Status Pass()
    {
        if (m_hook && !m_hook(m_next++))
            return Status::failure(QStringLiteral("员工文件整理中断。"));
        return {};
    }

private:
    const CompactionHook &m_hook;
    int m_next = 0;
};

// Appends records to a file being rebuilt from its start, in large writes:
// runs of records that lie one after another in a mapped source are copied
// by the system from the old file to the new one, or where it cannot, go to
// it straight from the mapping, without a copy of ours in between.
class SequentialWriter final
{
public:
    explicit SequentialWriter(RecordFile &file, const BlockReader *source = nullptr)
        : m_file(file), m_source(source)
    {}

    // Bytes that stay where they are until the writer is flushed.
    Status AppendMapped(QByteArrayView records)
    {
        if (!m_owned.isEmpty()) {
            if (Status s = Flush(); !s)
                return s;
        }
        if (m_run.isEmpty() || m_run.data() + m_run.size() != records.data()) {
            if (Status s = Flush(); !s)
                return s;
            m_run = records;
        } else {
            m_run = QByteArrayView(m_run.data(), m_run.size() + records.size());
        }
        return m_run.size() >= kWriteBytes ? Flush() : Status{};
    }

    // Bytes that are copied here, so the caller can drop them.
    Status AppendCopy(QByteArrayView records)
    {
        if (!m_run.isEmpty()) {
            if (Status s = Flush(); !s)
                return s;
        }
        m_owned.append(records);
        return m_owned.size() >= kWriteBytes ? Flush() : Status{};
    }

    Status Flush()
    {
        // Not copied: the run lives as long as the mapping it is part of.
        const QByteArray bytes =
            m_run.isEmpty() ? m_owned : QByteArray::fromRawData(m_run.data(), m_run.size());
        if (bytes.isEmpty())
            return {};
        bool copied = false;
        if (!m_run.isEmpty() && m_source && m_copyWorks) {
            const Result<bool> copy = m_file.CopyBlockUnsynced(m_next, m_source->MappedHandle(),
                                                               m_source->OffsetOf(m_run), m_run.size());
            if (!copy)
                return Status::failure(copy.error());
            copied = *copy;
            m_copyWorks = copied;
        }
        if (!copied) {
            if (Status s = m_file.WriteBlockUnsynced(m_next, bytes); !s)
                return s;
        }
        m_next += bytes.size() / m_file.RecordLength();
        m_run = {};
        m_owned.clear();
        return {};
    }

private:
    static constexpr qsizetype kWriteBytes = 1024 * 1024;

    RecordFile &m_file;
    const BlockReader *m_source;
    bool m_copyWorks = true; // asked of the system once
    qint64 m_next = 2;       // record 1, the header, is written last
    QByteArrayView m_run;
    QByteArray m_owned;
};

// Builds the new pair in the temporary files and pushes them to the disk.
Result<int> BuildNewPair(const QString &dataDir, const QDate &today, int lastRecordNo, Boundaries &steps)
{
    using R = Result<int>;
    StaffFile oldStaff(dataDir);
    AttendanceFile oldAttendance(dataDir);
    RecordFile newStaff(StaffTemporaryIn(dataDir), kStaffRecordLength);
    RecordFile newAttendance(AttendanceTemporaryIn(dataDir), kAttendanceRecordLength);
    // The temporary files are made afresh, never opened through whatever
    // stands under their names: the recovery before this run removed what
    // an earlier run left, and a name still taken now (a link planted there
    // included) stops the compaction before anything is written.
    for (const Status &s :
         {oldStaff.Open(), oldAttendance.Open(), newStaff.Create(), newAttendance.Create()}) {
        if (!s)
            return R::failure(s.error());
    }
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());

    const int last = std::max(oldStaff.LastRecordNo(), lastRecordNo);
    // Nothing writes the old files meanwhile: their length is asked once.
    const qint64 attendanceCount = oldAttendance.Raw().RecordCount();
    // The attendance records are most of the bytes and are copied as they
    // are: mapped, they go from the old file's pages to the new file's
    // without passing through a buffer of ours. Where the file cannot be
    // mapped (or for a last record the file cuts short) they are read.
    BlockReader staffReader(oldStaff.Raw());
    BlockReader attendanceReader(oldAttendance.Raw(), BlockReader::kBlockBytes, BlockReader::Source::Mapped);
    SequentialWriter staffOut(newStaff);
    SequentialWriter attendanceOut(newAttendance, &attendanceReader);
    int n = 1;
    for (int r = 2; r <= last; ++r) {
        // The records are copied as bytes, only the staff record's RecordNo
        // changing: what is not decoded cannot come back altered, and the
        // code page converter is asked for the staff number alone.
        const QByteArrayView staffBytes = staffReader.At(r);
        const StaffKey key(staffBytes.sliced(kNumberField.offset, kNumberField.width));
        if (!key.IsLive())
            continue;
        const auto recordNo = qFromLittleEndian<std::int16_t>(staffBytes.data() + kRecordNoField.offset);
        QByteArray staffRecord = staffBytes.toByteArray();
        ++n;
        PutI16(staffRecord, kRecordNoField.offset, static_cast<std::int16_t>(n));
        // The member's history: the attendance record its RecordNo names, or
        // for a RecordNo that names none, the record at its own number when
        // that one carries its key. Only a member without either starts afresh.
        const auto attendanceAt = [&](qint64 number) {
            const QByteArrayView record = attendanceReader.At(number);
            return std::pair{record, attendanceReader.Lasting(record)};
        };
        qint64 pair = recordNo;
        if (recordNo < 2) {
            pair = 0;
            if (r <= attendanceCount &&
                StaffKey(attendanceAt(r).first.first(kAttendanceKeyWidth)) == key.AttendanceForm())
                pair = r;
        }
        Status written;
        if (pair == 0) {
            AttendanceRecord attendance;
            SetUpAttendance(attendance, key.Text(), today);
            written = attendanceOut.AppendCopy(attendance.ToBytes());
        } else {
            // A damaged RecordNo must not hand one member's history to
            // another. The register's check, made as it was opened for
            // writing under the lock still held, refused every record that
            // carries another member's key; the records are not looked at
            // again here, so that the system copies them untouched.
            if (pair > attendanceCount)
                return R::failure(QStringLiteral("职工记录 %1（工号 %2）与考勤记录 %3 不配对，压缩未进行；"
                                                 "请运行 kqctl repair 查看")
                                      .arg(r)
                                      .arg(key.Text())
                                      .arg(pair));
            const auto [attendance, whole] = attendanceAt(pair);
            written = whole ? attendanceOut.AppendMapped(attendance) : attendanceOut.AppendCopy(attendance);
        }
        if (!written)
            return R::failure(written.error());
        if (Status s = staffOut.AppendCopy(staffRecord); !s)
            return R::failure(s.error());
        if (Status s = steps.Pass(); !s)
            return R::failure(s.error());
    }
    for (SequentialWriter *out : {&staffOut, &attendanceOut}) {
        if (Status s = out->Flush(); !s)
            return R::failure(s.error());
    }

    QByteArray staffHeader(kStaffRecordLength, '\0');
    PutI16(staffHeader, StaffFieldNamed("record_no").offset, static_cast<std::int16_t>(n));
    AttendanceRecord attendanceHeader;
    attendanceHeader.SetStaffKey(QString::number(n));
    if (Status s = newStaff.WriteUnsynced(1, staffHeader); !s)
        return R::failure(s.error());
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());
    if (Status s = newAttendance.WriteUnsynced(1, attendanceHeader.ToBytes()); !s)
        return R::failure(s.error());
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());
    for (RecordFile *f : {&newStaff, &newAttendance}) {
        if (Status s = f->Sync(); !s)
            return R::failure(s.error());
        if (Status s = steps.Pass(); !s)
            return R::failure(s.error());
    }
    return n;
}

// Puts the complete new pair in place of the old one.
Status Switch(const QString &dataDir, Boundaries &steps, bool &committed)
{
    if (Status s = SyncDir(dataDir); !s)
        return s;
    {
        // The marker's name appearing is the moment the new pair wins.
        QFile marker;
        if (Status s = CreateNewFile(marker, CompactionMarkerIn(dataDir)); !s)
            return s;
        committed = true;
    }
    if (Status s = SyncDir(dataDir); !s)
        return s;
    if (Status s = steps.Pass(); !s)
        return s;
    // The pair was built and synced by this run a moment ago: reading it all
    // again to prove it whole would double the work. Recovery, which finds
    // a pair some earlier run left, does check it.
    return PutNewPairInPlace(dataDir, [&steps] { return steps.Pass(); });
}

} // namespace

Result<int> CompactRegister(const QString &dataDir, const QDate &today, int lastRecordNo,
                            const CompactionHook &hook)
{
    // Through the register's door: a damaged register is never rewritten,
    // as that would drop members.
    Register::Options options;
    options.actor.place = QStringLiteral("compact");
    Result<std::unique_ptr<Register>> held = Register::OpenForWriting(dataDir, options);
    if (!held)
        return Result<int>::failure(held.code(), held.error());
    return CompactOpenRegister(**held, today, lastRecordNo, hook);
}

Result<int> CompactOpenRegister(Register &reg, const QDate &today, int lastRecordNo,
                                const CompactionHook &hook)
{
    // The build copies the records without looking at their keys again: the
    // register must have been opened through its door, which checked them,
    // and still name the files it opened.
    if (Status s = reg.EnsureCurrent(); !s)
        return Result<int>::failure(s.code(), s.error());
    // The compaction reads and writes files of its own.
    const QString dataDir = reg.DataDir();
    reg.CloseFiles();
    Boundaries steps(hook);
    const Result<int> built = BuildNewPair(dataDir, today, lastRecordNo, steps);
    // The members' records move and the deleted ones go; no day changes.
    std::optional<qint64> journaled;
    if (built) {
        journal::Change change;
        change.what = QStringLiteral("compact");
        change.before = lastRecordNo;
        change.after = *built;
        const Result<qint64> seq = reg.JournalChange(change);
        if (!seq) {
            (void)RecoverInterruptedCompaction(dataDir);
            return Result<int>::failure(seq.error());
        }
        journaled = *seq;
    }
    bool committed = false;
    const Status switched = built ? Switch(dataDir, steps, committed) : Status::failure(built.error());
    if (!switched && !committed && journaled)
        reg.WithdrawChange(*journaled);
    if (!switched) {
        // Undo a build or finish a switch, so the directory holds one pair;
        // once committed, a finished switch is a finished compaction.
        if (Status s = RecoverInterruptedCompaction(dataDir); !s)
            return Result<int>::failure(switched.error() + u'\n' + s.error());
        if (!committed)
            return Result<int>::failure(switched.error());
    }
    return built.value();
}

} // namespace kq::reg
