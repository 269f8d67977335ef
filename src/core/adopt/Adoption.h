#pragma once

#include "core/records/Result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace kq {
class AttendanceRecord;
struct Session;
struct SysParamRecord;
} // namespace kq

namespace kq::adopt {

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
};

// Stamps every record 2..last of the data directory that needs it, after
// keeping a copy of KQ_JL.DAT (only when something changes). With `dryRun`
// nothing is written and the report says what would be.
Result<StampReport> StampUnmarkedRecords(const QString &dataDir, const QDate &today, int cutoff,
                                         bool dryRun = false);

// The same, for a window about to write attendance records: today from the
// session's clock, the cutoff from its parameters.
Status StampBeforeWriting(const Session &session);

struct Rename final
{
    QString from; // path as found
    QString to;   // path under the usual name
};

struct AdoptionReport final
{
    QString folder;       // the data folder, absolute
    QString storagePath;  // as stored now (or would be)
    QString databaseName; // as stored now (or would be)
    QString oldStoragePath;
    QString oldDatabaseName;
    QString oldDataDir; // as the old definition names it
    bool sysParamChanged = false;
    QList<Rename> renames;
    int members = 0; // live staff records
    StampReport stamps;
    bool dryRun = false;

    bool Changed() const { return sysParamChanged || !renames.isEmpty() || stamps.records > 0; }
};

// Carries an organisation's old files over: points SYS_KQ.DAT of
// `programDir` at `folder` (its parent as the storage path, its name as the
// database name, every other byte kept), gives the data files and the
// snapshot folder their usual letter case and stamps the attendance records
// with years as on `today`. Refused, with a message saying what to do and
// nothing changed, when the folder cannot be recorded in SYS_KQ.DAT or holds
// the same file under two letter cases. Running it again changes nothing.
Result<AdoptionReport> Adopt(const QString &programDir, const QString &folder, const QDate &today,
                             bool dryRun = false);

// The start-up's offer when SYS_KQ.DAT holds a definition whose data
// directory is missing.
enum class StartOffer {
    NotNeeded, // no definition, or its data directory is there
    Adopted,   // the folder was chosen and adopted; the session is reloaded
    Cancelled, // the dialog was cancelled: nothing changed
    Refused,   // the adopted definition could not be read back (the message was shown)
};

// The data directory a definition names, joined in the style of its storage
// path: a folder of the old computer reads "D:\\KQ\\KQ_Base".
QString DataDirAsNamed(const SysParamRecord &record);

// True when the session holds a definition whose data directory is missing.
bool DataDirMissing(const Session &session);

// Tells the user the data directory is missing, asks for the folder with the
// old data files through the prompter's folder dialog and adopts it. A
// folder the adoption refuses is explained and the dialog asks again, until
// a folder is adopted or the dialog is cancelled.
StartOffer OfferAdoptionAtStart(Session &session);

} // namespace kq::adopt
