#pragma once

#include "core/records/Result.h"

#include <QDate>
#include <QString>

#include <array>

namespace kq {
class AttendanceRecord;
}

namespace kq::reg {

// Files written by the old program carry no year stamps. A record needs them
// when it has no marker but holds any status word or remark pointer in months
// 1 to 12; a record this program creates holds none until it is stamped.
bool NeedsYearStamps(const AttendanceRecord &record);

// The year each month index 1..12 is stamped with on `today`: that of the
// latest attendance month with the index that has started by then.
std::array<int, 13> StampYears(const QDate &today, int cutoff);

// Gives the record the marker, each month holding data its year from
// `years` and each empty month 0.
void StampRecord(AttendanceRecord &record, const std::array<int, 13> &years);

// Where the copy of KQ_JL.DAT taken before stamping goes: beside it, under a
// name no yearly archive (KQ_JL_<year>.DAT) can have; an earlier copy is
// never overwritten.
QString BackupPathIn(const QString &dataDir);

struct StampReport final
{
    int records = 0;    // records that got (or would get) their stamps
    QString backupPath; // the copy kept first; empty when nothing changed
    // Zero bytes that completed (or would complete) a last record the file
    // ends in the middle of, when that record got its stamps: written whole,
    // it makes the file longer.
    qint64 padded = 0;
};

// Stamps the records of KQ_JL.DAT at `attendancePath`, reading the last
// record number from the staff file at `staffPath`; as below.
Result<StampReport> StampFiles(const QString &staffPath, const QString &attendancePath, const QDate &today,
                               int cutoff, bool dryRun);

// Stamps every record 2..last of the data directory that needs it, after
// keeping a copy of KQ_JL.DAT (only when something changes). With `dryRun`
// nothing is written and the report says what would be.
Result<StampReport> StampUnmarkedRecords(const QString &dataDir, const QDate &today, int cutoff,
                                         bool dryRun = false);

} // namespace kq::reg
