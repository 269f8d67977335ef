#include "core/staff/Compaction.h"

#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/FileSync.h"
#include "core/records/RecordFile.h"
#include "core/records/Staff.h"
#include "core/staff/StaffRegister.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace kq::staff {

namespace {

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

// Builds the new pair in the temporary files and pushes them to the disk.
Result<int> BuildNewPair(const QString &dataDir, const QDate &today, int lastRecordNo, Boundaries &steps)
{
    using R = Result<int>;
    StaffFile oldStaff(dataDir);
    AttendanceFile oldAttendance(dataDir);
    RecordFile newStaff(StaffTemporaryIn(dataDir), kStaffRecordLength);
    RecordFile newAttendance(AttendanceTemporaryIn(dataDir), kAttendanceRecordLength);
    for (Status s : {oldStaff.open(), oldAttendance.open(), newStaff.open(), newAttendance.open()}) {
        if (!s)
            return R::failure(s.error());
    }
    // Temporary files always start empty: nothing of an earlier run survives.
    if (newStaff.sizeInBytes() != 0 || newAttendance.sizeInBytes() != 0)
        return R::failure(QStringLiteral("临时文件无法清空：%1").arg(newStaff.path()));
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());

    const int last = std::max(oldStaff.LastRecordNo(), lastRecordNo);
    int n = 1;
    for (int r = 2; r <= last; ++r) {
        StaffRecord staff = oldStaff.Read(r);
        if (!staff.IsLive())
            continue;
        AttendanceRecord attendance;
        if (staff.recordNo < 2)
            SetUpAttendance(attendance, staff.Key(), today);
        else
            attendance = oldAttendance.Read(staff.recordNo);
        ++n;
        staff.recordNo = static_cast<std::int16_t>(n);
        if (Status s = newStaff.writeUnsynced(n, staff.ToBytes()); !s)
            return R::failure(s.error());
        if (Status s = newAttendance.writeUnsynced(n, attendance.ToBytes()); !s)
            return R::failure(s.error());
        if (Status s = steps.Pass(); !s)
            return R::failure(s.error());
    }

    QByteArray staffHeader(kStaffRecordLength, '\0');
    PutI16(staffHeader, 120, static_cast<std::int16_t>(n));
    AttendanceRecord attendanceHeader;
    attendanceHeader.SetStaffKey(QString::number(n));
    if (Status s = newStaff.writeUnsynced(1, staffHeader); !s)
        return R::failure(s.error());
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());
    if (Status s = newAttendance.writeUnsynced(1, attendanceHeader.ToBytes()); !s)
        return R::failure(s.error());
    if (Status s = steps.Pass(); !s)
        return R::failure(s.error());
    for (RecordFile *f : {&newStaff, &newAttendance}) {
        if (Status s = f->sync(); !s)
            return R::failure(s.error());
        if (Status s = steps.Pass(); !s)
            return R::failure(s.error());
    }
    return n;
}

// Completes the switch when the marker is there, else removes what a
// build left behind; each step can be repeated after an interruption.
Status Recover(const QString &dataDir, Boundaries *steps)
{
    const QString marker = CompactionMarkerIn(dataDir);
    if (!QFile::exists(marker)) {
        if (Status s = RemoveIfPresent(StaffTemporaryIn(dataDir)); !s)
            return s;
        return RemoveIfPresent(AttendanceTemporaryIn(dataDir));
    }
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
    if (Status s = RemoveIfPresent(marker); !s)
        return s;
    return SyncDir(dataDir);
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
    return Recover(dataDir, &steps);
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

Status RecoverInterruptedCompaction(const QString &dataDir)
{
    return Recover(dataDir, nullptr);
}

Result<int> CompactRegister(const QString &dataDir, const QDate &today, int lastRecordNo,
                            const CompactionHook &hook)
{
    if (Status s = Recover(dataDir, nullptr); !s)
        return Result<int>::failure(s.error());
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
