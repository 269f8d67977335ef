#include "core/staff/Compaction.h"

#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/FileSync.h"
#include "core/records/RecordFile.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/staff/RegisterGuard.h"
#include "core/staff/StaffRegister.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>

#include <filesystem>
#include <system_error>

namespace kq::staff {

namespace {

// Where a staff record keeps the fields compaction looks at.
constexpr int kStaffNumberOffset = 82;
constexpr int kStaffNumberWidth = 12;
constexpr int kRecordNoOffset = 120;

std::filesystem::path NativePath(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

// Replaces `to` by `from` in one step (a rename over the old name).
Status ReplaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(NativePath(from), NativePath(to), error);
    if (error)
        return Status::failure(
            QStringLiteral("无法将 %1 改名为 %2：%3").arg(from, to, QString::fromStdString(error.message())));
    return {};
}

Status RemoveIfPresent(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        return Status::failure(QStringLiteral("无法删除文件 %1").arg(path));
    return {};
}

Status SyncDir(const QString &dir)
{
    if (!SyncDirectory(dir))
        return Status::failure(QStringLiteral("无法写入目录 %1").arg(dir));
    return {};
}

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
// runs of records that lie one after another in a mapped source go to the
// system straight from the mapping, without a copy of ours in between.
class SequentialWriter final
{
public:
    explicit SequentialWriter(RecordFile &file) : m_file(file) {}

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
        if (Status s = m_file.WriteBlockUnsynced(m_next, bytes); !s)
            return s;
        m_next += bytes.size() / m_file.RecordLength();
        m_run = {};
        m_owned.clear();
        return {};
    }

private:
    static constexpr qsizetype kWriteBytes = 1024 * 1024;

    RecordFile &m_file;
    qint64 m_next = 2; // record 1, the header, is written last
    QByteArrayView m_run;
    QByteArray m_owned;
};

constexpr int kAttendanceKeyWidth = 10;

// A key field as StripSpaces(DecodeText(field)) reads it. Staff numbers are
// nearly always plain ASCII: then the bytes above the space are the key, and
// neither the converter nor a QString is needed to compare two of them.
class FieldKey final
{
public:
    explicit FieldKey(QByteArrayView field)
    {
        m_plain =
            field.size() <= qsizetype(m_bytes.size()) &&
            std::all_of(field.begin(), field.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
        if (!m_plain) {
            m_text = StripSpaces(DecodeText(field));
            return;
        }
        for (const char c : field) {
            if (static_cast<uchar>(c) > ' ')
                m_bytes[m_size++] = c;
        }
    }

    bool IsLive() const
    {
        return m_plain ? m_size > 0 && Bytes() != QByteArrayView("***")
                       : !m_text.isEmpty() && m_text != kDeletedMark;
    }
    bool IsEmpty() const { return m_plain ? m_size == 0 : m_text.isEmpty(); }
    QString Text() const { return m_plain ? QString::fromLatin1(Bytes()) : m_text; }

    // Whether this attendance key names the member `staff`, compared as the
    // attendance record carries a staff number: cut to ten bytes of code
    // page 936. A short ASCII number is stored as it is.
    bool Names(const FieldKey &staff) const
    {
        if (m_plain && staff.m_plain && staff.m_size <= kAttendanceKeyWidth)
            return Bytes() == staff.Bytes();
        return Text() == StripSpaces(DecodeText(EncodeField(staff.Text(), kAttendanceKeyWidth)));
    }

private:
    QByteArrayView Bytes() const { return {m_bytes.data(), m_size}; }

    bool m_plain = true;
    std::array<char, kStaffNumberWidth> m_bytes{};
    qsizetype m_size = 0;
    QString m_text;
};

// Builds the new pair in the temporary files and pushes them to the disk.
Result<int> BuildNewPair(const QString &dataDir, const QDate &today, int lastRecordNo, Boundaries &steps)
{
    using R = Result<int>;
    StaffFile oldStaff(dataDir);
    AttendanceFile oldAttendance(dataDir);
    RecordFile newStaff(StaffTemporaryIn(dataDir), kStaffRecordLength);
    RecordFile newAttendance(AttendanceTemporaryIn(dataDir), kAttendanceRecordLength);
    for (const Status &s : {oldStaff.Open(), oldAttendance.Open(), newStaff.Open(), newAttendance.Open()}) {
        if (!s)
            return R::failure(s.error());
    }
    // Temporary files always start empty: nothing of an earlier run survives.
    if (newStaff.SizeInBytes() != 0 || newAttendance.SizeInBytes() != 0)
        return R::failure(QStringLiteral("临时文件无法清空：%1").arg(newStaff.Path()));
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());

    const int last = std::max(oldStaff.LastRecordNo(), lastRecordNo);
    // Nothing writes the old files meanwhile: their length is asked once.
    const qint64 attendanceCount = oldAttendance.Raw().RecordCount();
    // The attendance records are most of the bytes and are copied as they
    // are: mapped, they go from the old file's pages to the new file's
    // without passing through a buffer of ours. Where the file cannot be
    // mapped (or for a last record the file cuts short) they are read.
    QFile mappedFile(oldAttendance.Raw().Path());
    const qint64 attendanceBytes = oldAttendance.Raw().SizeInBytes();
    const uchar *mapped = nullptr;
    if (attendanceBytes > 0 && mappedFile.open(QIODevice::ReadOnly))
        mapped = mappedFile.map(0, attendanceBytes);
    BlockReader staffReader(oldStaff.Raw());
    BlockReader attendanceReader(oldAttendance.Raw());
    SequentialWriter staffOut(newStaff);
    SequentialWriter attendanceOut(newAttendance);
    int n = 1;
    for (int r = 2; r <= last; ++r) {
        // The records are copied as bytes, only the staff record's RecordNo
        // changing: what is not decoded cannot come back altered, and the
        // code page converter is asked for the staff number alone.
        const QByteArrayView staffBytes = staffReader.At(r);
        const FieldKey key(staffBytes.sliced(kStaffNumberOffset, kStaffNumberWidth));
        if (!key.IsLive())
            continue;
        const auto recordNo = qFromLittleEndian<std::int16_t>(staffBytes.data() + kRecordNoOffset);
        QByteArray staffRecord = staffBytes.toByteArray();
        ++n;
        PutI16(staffRecord, kRecordNoOffset, static_cast<std::int16_t>(n));
        Status written;
        if (recordNo < 2) {
            AttendanceRecord attendance;
            SetUpAttendance(attendance, key.Text(), today);
            written = attendanceOut.AppendCopy(attendance.ToBytes());
        } else {
            const qint64 offset = qint64(recordNo - 1) * kAttendanceRecordLength;
            const bool whole = mapped && offset + kAttendanceRecordLength <= attendanceBytes;
            const QByteArrayView attendance = whole ? QByteArrayView(mapped + offset, kAttendanceRecordLength)
                                                    : attendanceReader.At(recordNo);
            // A damaged RecordNo must not hand one member's history to another.
            const FieldKey attendanceKey(attendance.first(kAttendanceKeyWidth));
            if (recordNo > attendanceCount || (!attendanceKey.IsEmpty() && !attendanceKey.Names(key)))
                return R::failure(QStringLiteral("职工记录 %1（工号 %2）与考勤记录 %3 不配对，压缩未进行；"
                                                 "请运行 kqctl repair 查看")
                                      .arg(r)
                                      .arg(key.Text())
                                      .arg(recordNo));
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

// Why a pair the compaction built is not whole, or empty when it is: both
// files exactly the header's count long, the attendance header holding that
// count, every record live and paired with its own attendance record.
QString NewPairProblem(const QString &staffPath, const QString &attendancePath)
{
    QFile staff(staffPath);
    QFile attendance(attendancePath);
    if (!staff.open(QIODevice::ReadOnly) || !attendance.open(QIODevice::ReadOnly))
        return QStringLiteral("新文件缺失或无法读取");
    const QByteArray staffBytes = staff.read(qint64(kStaffRecordLength) * 32768);
    if (staffBytes.size() < kStaffRecordLength)
        return QStringLiteral("新的职工文件为空");
    const int n = StaffRecord::FromBytes(staffBytes.first(kStaffRecordLength)).recordNo;
    if (n < 1 || staff.size() != qint64(n) * kStaffRecordLength)
        return QStringLiteral("新的职工文件长度与表头（%1）不符").arg(n);
    if (attendance.size() != qint64(n) * kAttendanceRecordLength)
        return QStringLiteral("新的考勤文件长度与职工文件（%1 个记录）不符").arg(n);
    if (const QString header = StripSpaces(DecodeText(attendance.read(10)));
        !header.isEmpty() && header != QString::number(n))
        return QStringLiteral("新的考勤文件表头与职工文件不符");
    // The attendance file is read front to back in blocks: only each
    // record's key is looked at.
    constexpr int kPerBlock = 64;
    QByteArray block;
    int blockFirst = 0;
    for (int r = 2; r <= n; ++r) {
        const QByteArrayView staffRecord =
            QByteArrayView(staffBytes).sliced(qsizetype(r - 1) * kStaffRecordLength, kStaffRecordLength);
        const QString staffKey =
            StripSpaces(DecodeText(staffRecord.sliced(kStaffNumberOffset, kStaffNumberWidth)));
        if (staffKey.isEmpty() || staffKey == kDeletedMark ||
            qFromLittleEndian<std::int16_t>(staffRecord.data() + kRecordNoOffset) != r)
            return QStringLiteral("新的职工文件记录 %1 不完整").arg(r);
        if (blockFirst == 0 || r >= blockFirst + kPerBlock) {
            const int count = std::min(kPerBlock, n - r + 1);
            if (!attendance.seek(qint64(r - 1) * kAttendanceRecordLength))
                return QStringLiteral("新的考勤文件无法读取");
            block = attendance.read(qint64(count) * kAttendanceRecordLength);
            if (block.size() != qint64(count) * kAttendanceRecordLength)
                return QStringLiteral("新的考勤文件无法读取");
            blockFirst = r;
        }
        const QString key = StripSpaces(DecodeText(
            QByteArrayView(block).sliced(qsizetype(r - blockFirst) * kAttendanceRecordLength, 10)));
        if (!key.isEmpty() && key != StripSpaces(DecodeText(EncodeField(staffKey, 10))))
            return QStringLiteral("新文件的记录 %1 不配对").arg(r);
    }
    return {};
}

// Renames the new pair over the old one once the marker stands; each step
// can be repeated after an interruption.
Status PutNewPairInPlace(const QString &dataDir, Boundaries *steps)
{
    const std::pair<QString, QString> moves[] = {
        {StaffTemporaryIn(dataDir), StaffFile::PathIn(dataDir)},
        {AttendanceTemporaryIn(dataDir), AttendanceFile::PathIn(dataDir)},
    };
    for (const auto &[from, to] : moves) {
        // A temporary file that is gone has already taken its place.
        if (QFile::exists(from)) {
            if (Status s = ReplaceFile(from, to); !s)
                return s;
        }
        if (steps) {
            if (Status s = steps->Pass(); !s)
                return s;
        }
    }
    if (Status s = SyncDir(dataDir); !s)
        return s;
    if (Status s = RemoveIfPresent(CompactionMarkerIn(dataDir)); !s)
        return s;
    return SyncDir(dataDir);
}

// Completes the switch when the marker is there and the new pair is whole,
// else removes what a build left behind; each step can be repeated after an
// interruption.
Status Recover(const QString &dataDir, Boundaries *steps)
{
    const CompactionState state = InspectCompaction(dataDir);
    switch (state.kind) {
    case CompactionState::Kind::None:
        return {};
    case CompactionState::Kind::Uncommitted:
        if (Status s = RemoveIfPresent(StaffTemporaryIn(dataDir)); !s)
            return s;
        return RemoveIfPresent(AttendanceTemporaryIn(dataDir));
    case CompactionState::Kind::Broken: {
        const Result<QStringList> moved = MoveCompactionLeftoversAside(
            dataDir,
            QStringLiteral(".") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        if (!moved)
            return Status::failure(moved.error());
        return Status::failure(
            QStringLiteral("数据目录 %1 中有一次中断的员工文件整理，它的新文件不完整（%2），"
                           "没有换上；原有的 RD_XX.DAT 和 KQ_JL.DAT 保持不变，临时文件已移到 "
                           "%3。请运行 kqctl check 检查，然后再试一次。")
                .arg(QDir::toNativeSeparators(dataDir), state.problem, moved->join(QStringLiteral("、"))));
    }
    case CompactionState::Kind::HalfSwitched:
        return Status::failure(
            QStringLiteral("数据目录 %1 中有一次中断的员工文件整理：新的 RD_XX.DAT 已换上，"
                           "而剩下的新考勤文件不完整（%2）。没有写入任何内容；请运行 kqctl "
                           "repair 查看，并从备份恢复 RD_XX.DAT 和 KQ_JL.DAT。")
                .arg(QDir::toNativeSeparators(dataDir), state.problem));
    case CompactionState::Kind::Complete:
        break;
    }
    return PutNewPairInPlace(dataDir, steps);
}

// Puts the complete new pair in place of the old one.
Status Switch(const QString &dataDir, Boundaries &steps, bool &committed)
{
    if (Status s = SyncDir(dataDir); !s)
        return s;
    {
        // The marker's name appearing is the moment the new pair wins.
        QFile marker(CompactionMarkerIn(dataDir));
        if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Status::failure(QStringLiteral("无法创建文件 %1").arg(marker.fileName()));
        committed = true;
    }
    if (Status s = SyncDir(dataDir); !s)
        return s;
    if (Status s = steps.Pass(); !s)
        return s;
    // The pair was built and synced by this run a moment ago: reading it all
    // again to prove it whole would double the work. Recovery, which finds
    // a pair some earlier run left, does check it.
    return PutNewPairInPlace(dataDir, &steps);
}

} // namespace

QString CompactionMarkerIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("RD_XX.ok"));
}

QString StaffTemporaryIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("RD_XX.tem"));
}

QString AttendanceTemporaryIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_JL.tem"));
}

CompactionState InspectCompaction(const QString &dataDir)
{
    const bool staffLeft = QFile::exists(StaffTemporaryIn(dataDir));
    const bool attendanceLeft = QFile::exists(AttendanceTemporaryIn(dataDir));
    CompactionState state;
    if (!QFile::exists(CompactionMarkerIn(dataDir))) {
        state.kind =
            staffLeft || attendanceLeft ? CompactionState::Kind::Uncommitted : CompactionState::Kind::None;
        return state;
    }
    if (!staffLeft && !attendanceLeft) {
        state.kind = CompactionState::Kind::Complete; // only the marker is left to remove
        return state;
    }
    // Before the first rename both new files are temporary; after it the
    // new staff file already stands under its own name.
    state.problem =
        NewPairProblem(staffLeft ? StaffTemporaryIn(dataDir) : StaffFile::PathIn(dataDir),
                       attendanceLeft ? AttendanceTemporaryIn(dataDir) : AttendanceFile::PathIn(dataDir));
    if (state.problem.isEmpty())
        state.kind = CompactionState::Kind::Complete;
    else
        state.kind = staffLeft ? CompactionState::Kind::Broken : CompactionState::Kind::HalfSwitched;
    return state;
}

bool CompactionHalfDone(const QString &dataDir)
{
    return QFile::exists(CompactionMarkerIn(dataDir));
}

Result<QStringList> MoveCompactionLeftoversAside(const QString &dataDir, const QString &suffix)
{
    QStringList moved;
    for (const QString &path : {StaffTemporaryIn(dataDir), AttendanceTemporaryIn(dataDir)}) {
        if (!QFile::exists(path))
            continue;
        const QString aside = path + suffix;
        if (Status s = ReplaceFile(path, aside); !s)
            return Result<QStringList>::failure(s.error());
        moved.append(aside);
    }
    if (Status s = SyncDir(dataDir); !s)
        return Result<QStringList>::failure(s.error());
    if (Status s = RemoveIfPresent(CompactionMarkerIn(dataDir)); !s)
        return Result<QStringList>::failure(s.error());
    if (Status s = SyncDir(dataDir); !s)
        return Result<QStringList>::failure(s.error());
    return moved;
}

Status RecoverInterruptedCompaction(const QString &dataDir)
{
    return Recover(dataDir, nullptr);
}

Result<int> CompactRegister(const QString &dataDir, const QDate &today, int lastRecordNo,
                            const CompactionHook &hook)
{
    DataLock lock(dataDir);
    if (lock.Take() != InstanceLock::Outcome::Taken)
        return Result<int>::failure(lock.Refusal().code(), lock.Message());
    // A damaged register is never rewritten: that would drop members.
    if (Status s = PrepareDataForWriting(dataDir); !s)
        return Result<int>::failure(s.code(), s.error());
    Boundaries steps(hook);
    const Result<int> built = BuildNewPair(dataDir, today, lastRecordNo, steps);
    bool committed = false;
    const Status switched = built ? Switch(dataDir, steps, committed) : Status::failure(built.error());
    if (!switched) {
        // Undo a build or finish a switch, so the directory holds one pair;
        // once committed, a finished switch is a finished compaction.
        if (Status s = Recover(dataDir, nullptr); !s)
            return Result<int>::failure(switched.error() + u'\n' + s.error());
        if (!committed)
            return Result<int>::failure(switched.error());
    }
    return built.value();
}

} // namespace kq::staff
