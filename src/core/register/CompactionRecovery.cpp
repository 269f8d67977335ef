#include "core/register/CompactionRecovery.h"

#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <filesystem>
#include <system_error>

namespace kq::reg {

namespace {

constexpr const StaffField &kNumberField = StaffFieldNamed("staff_number");
constexpr const StaffField &kRecordNoField = StaffFieldNamed("record_no");

std::filesystem::path NativePath(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

Status RemoveIfPresent(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        return Status::failure(QStringLiteral("无法删除文件 %1").arg(path));
    return {};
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
            StripSpaces(DecodeText(staffRecord.sliced(kNumberField.offset, kNumberField.width)));
        if (staffKey.isEmpty() || staffKey == kDeletedMark ||
            qFromLittleEndian<std::int16_t>(staffRecord.data() + kRecordNoField.offset) != r)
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
        const QString key = StripSpaces(DecodeText(QByteArrayView(block).sliced(
            qsizetype(r - blockFirst) * kAttendanceRecordLength, kAttendanceKeyWidth)));
        if (!key.isEmpty() && key != StripSpaces(DecodeText(EncodeField(staffKey, kAttendanceKeyWidth))))
            return QStringLiteral("新文件的记录 %1 不配对").arg(r);
    }
    return {};
}

} // namespace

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

Status SyncDir(const QString &dir)
{
    if (!SyncDirectory(dir))
        return Status::failure(QStringLiteral("无法写入目录 %1").arg(dir));
    return {};
}

// Renames the new pair over the old one once the marker stands; each step
// can be repeated after an interruption.
Status PutNewPairInPlace(const QString &dataDir, const std::function<Status()> &step)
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
        if (step) {
            if (Status s = step(); !s)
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
Status RecoverInterruptedCompaction(const QString &dataDir)
{
    // The compaction makes these names itself, as files: a link under one
    // was put there by someone else, and following it (or renaming it over
    // the register) would write outside the data directory.
    for (const QString &path :
         {CompactionMarkerIn(dataDir), StaffTemporaryIn(dataDir), AttendanceTemporaryIn(dataDir)}) {
        if (IsLink(path))
            return Status::failure(
                QStringLiteral(
                    "数据目录中的 %1 是符号链接，不是员工文件整理留下的文件；为免写到数据目录以外，"
                    "没有写入任何内容。请删除这个链接后再试。")
                    .arg(QDir::toNativeSeparators(path)));
    }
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
    return PutNewPairInPlace(dataDir, {});
}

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

} // namespace kq::reg
