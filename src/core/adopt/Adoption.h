#pragma once

#include "core/journal/Journal.h"
#include "core/records/Result.h"
#include "core/register/YearStamps.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace kq {
struct Session;
struct SysParamRecord;
} // namespace kq

namespace kq::adopt {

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
    reg::StampReport stamps;
    bool dryRun = false;

    bool Changed() const { return sysParamChanged || !renames.isEmpty() || stamps.records > 0; }
};

// Carries an organisation's old files over: points SYS_KQ.DAT of
// `programDir` at `folder` (its parent as the storage path, its name as the
// database name, every other byte kept), gives the data files and the
// snapshot folder their usual letter case and stamps the attendance records
// with years as on `today`. Refused, with a message saying what to do and
// nothing changed, when the folder cannot be recorded in SYS_KQ.DAT, holds
// the same file under two letter cases or a file it must write cannot be
// written. Running it again changes nothing. `beforeChanging` is told
// what will be done once every check has passed and before the first
// change (the change journal takes it there); a refusal from it changes
// nothing.
Result<AdoptionReport> Adopt(const QString &programDir, const QString &folder, const QDate &today,
                             bool dryRun = false,
                             const std::function<Status(const AdoptionReport &)> &beforeChanging = {});

// The change journal's line for an adoption `planned` as Adopt tells it to
// its `beforeChanging`.
journal::Change AdoptionChange(const QString &programDir, const AdoptionReport &planned);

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
