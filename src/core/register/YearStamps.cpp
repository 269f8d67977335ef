#include "core/register/YearStamps.h"

#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/FileSync.h"
#include "core/records/RecordFile.h"
#include "core/records/RegularFile.h"
#include "core/records/Staff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kq::reg {

namespace {
// Records read at a time while looking for unmarked ones.
constexpr int kScanBlock = 64;

const QString kBackupName = QStringLiteral("KQ_JL.DAT.before-adoption");

bool MonthHoldsData(const AttendanceRecord &record, int month)
{
    for (int p = 0; p < kPositions; ++p) {
        if (record.StatusWord(p, month) != 0 || record.RemarkPointer(p, month) != 0)
            return true;
    }
    return false;
}

bool NeedsStamps(const AttendanceRecord &record)
{
    if (record.HasMarker())
        return false;
    for (int month = 1; month <= 12; ++month) {
        if (MonthHoldsData(record, month))
            return true;
    }
    return false;
}

// Copies through a temporary name and pushes the copy to the disk, so that a
// copy under the final name is always whole.
Status CopySynced(const QString &from, const QString &to)
{
    if (Status s = CopyThroughPart(from, to); !s)
        return Status::failure(
            QStringLiteral("无法保存考勤文件的副本 %1（%2）").arg(QDir::toNativeSeparators(to), s.error()));
    return {};
}

} // namespace

// Stamps the records of KQ_JL.DAT at `attendancePath`, reading the last
// record number from the staff file at `staffPath`.
Result<StampReport> StampFiles(const QString &staffPath, const QString &attendancePath, const QDate &today,
                               int cutoff, bool dryRun)
{
    int last = 1;
    {
        RecordFile staff(staffPath, kStaffRecordLength);
        if (Status s = staff.OpenReadOnly(); !s)
            return Result<StampReport>::failure(s.error());
        last = std::max<int>(1, StaffRecord::FromBytes(staff.Read(1)).recordNo);
    }
    RecordFile file(attendancePath, kAttendanceRecordLength);
    if (Status s = dryRun ? file.OpenReadOnly() : file.Open(); !s)
        return Result<StampReport>::failure(s.error());
    const qint64 end = std::min<qint64>(last, file.RecordCount());
    std::vector<qint64> unmarked;
    QByteArray block;
    for (qint64 first = 2; first <= end; first += kScanBlock) {
        const int count = static_cast<int>(std::min<qint64>(kScanBlock, end - first + 1));
        file.ReadBlock(first, count, block);
        const QByteArrayView records(block);
        for (int i = 0; i < count; ++i) {
            // Every window that writes asks this first: the records are
            // looked at where they lie in the block, not copied.
            const AttendanceRecord record = AttendanceRecord::Over(
                records.sliced(qsizetype{i} * kAttendanceRecordLength, kAttendanceRecordLength));
            if (NeedsStamps(record))
                unmarked.push_back(first + i);
        }
    }
    StampReport report;
    report.records = static_cast<int>(unmarked.size());
    if (unmarked.empty())
        return report;
    // A file cut short (a copy that stopped, a full disk) ends inside its
    // last record; stamped, that record is written whole.
    if (const qint64 cut = file.SizeInBytes() % kAttendanceRecordLength;
        cut != 0 && unmarked.back() == file.RecordCount())
        report.padded = kAttendanceRecordLength - cut;
    if (cutoff < 1 || cutoff > 31)
        return Result<StampReport>::failure(
            QStringLiteral("SYS_KQ.DAT 中的考勤截止日（%1）无效，无法判断旧考勤数据属于哪一年。"
                           "请先在系统定义中确认考勤截止日。")
                .arg(cutoff));
    report.backupPath = BackupPathIn(QFileInfo(attendancePath).absolutePath());
    if (dryRun)
        return report;

    if (Status s = CopySynced(attendancePath, report.backupPath); !s)
        return Result<StampReport>::failure(s.error());
    const std::array<int, 13> years = StampYears(today, cutoff);
    for (const qint64 n : unmarked) {
        AttendanceRecord record = AttendanceRecord::FromBytes(file.Read(n));
        StampRecord(record, years);
        // The years reach the file before the marker that makes them count.
        // Written together, a write cut at a page boundary between them would
        // leave a marked record whose months hold days of no year, which the
        // check passes and no later run stamps; the marker alone is four
        // bytes on a four-byte boundary, which no page boundary cuts.
        if (Status s = file.WriteUnsynced(n, record.BytesWithoutMarker()); !s)
            return Result<StampReport>::failure(s.error());
        if (Status s = file.WriteUnsynced(n, record.ToBytes()); !s)
            return Result<StampReport>::failure(s.error());
    }
    if (Status s = file.Sync(); !s)
        return Result<StampReport>::failure(s.error());
    return report;
}

bool NeedsYearStamps(const AttendanceRecord &record)
{
    return NeedsStamps(record);
}

std::array<int, 13> StampYears(const QDate &today, int cutoff)
{
    std::array<int, 13> years{};
    for (int month = 1; month <= 12; ++month)
        years[static_cast<size_t>(month)] = LatestMonth(month, today, cutoff).year;
    return years;
}

void StampRecord(AttendanceRecord &record, const std::array<int, 13> &years)
{
    const AttendanceRecord before = record;
    for (int month = 1; month <= 12; ++month)
        record.SetYear(month, MonthHoldsData(before, month) ? years[static_cast<size_t>(month)] : 0);
}

QString BackupPathIn(const QString &dataDir)
{
    const QDir dir(dataDir);
    QString path = dir.filePath(kBackupName);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(kBackupName + QStringLiteral("-%1").arg(n));
    return path;
}

Result<StampReport> StampUnmarkedRecords(const QString &dataDir, const QDate &today, int cutoff, bool dryRun)
{
    return StampFiles(StaffFile::PathIn(dataDir), AttendanceFile::PathIn(dataDir), today, cutoff, dryRun);
}

} // namespace kq::reg
