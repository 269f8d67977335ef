#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kq::backup {

// A backup is one zip file: the data directory's files under "data/" (the
// photos in their folder, the camera's snapshots left out), the program
// directory's SYS_KQ.DAT and kq.ini under "program/", and "manifest.json"
// naming every file with its size and SHA-256. Nothing else may stand in
// it: a reader refuses any other name, a link, a directory entry or a file
// the manifest does not list with the bytes it holds.

inline constexpr int kFormat = 1;
inline const QString kManifestName = QStringLiteral("manifest.json");
inline const QString kDataPrefix = QStringLiteral("data/");
inline const QString kProgramPrefix = QStringLiteral("program/");

// Why a backup was made; the name is part of its file name.
enum class Reason { Daily, Manual, Adopt, Repair, Restore, MonthClose };
QString ReasonName(Reason reason);
std::optional<Reason> ReasonFromName(const QString &name);

struct Entry final
{
    QString name; // "data/RD_XX.DAT", "data/KQ_STAFF_PHOTOS/007", "program/SYS_KQ.DAT"
    qint64 size = 0;
    QString sha256; // lowercase hexadecimal
};

struct Manifest final
{
    int format = kFormat;
    QDateTime madeAt;
    Reason reason = Reason::Manual;
    QString dataDir;    // where the data was taken from
    QString programDir; // where SYS_KQ.DAT was taken from
    int members = 0;    // live members of the staff file
    // The journal's last line when the backup was made: a restore replays
    // the lines after it.
    qint64 journalSeq = 0;
    QString journalHash;
    std::vector<Entry> entries;

    const Entry *Find(const QString &name) const;
};

QByteArray ManifestJson(const Manifest &manifest);
Result<Manifest> ParseManifest(const QByteArray &json);

// Whether `name` is one a backup may hold: the manifest, a data file of the
// data directory (the register, the remarks, the notice, the calendar, the
// yearly copies, the journals, the copy kept at an adoption), a photo in
// the photo folder or one kept beside the data files under a bare staff
// number, or one of the two program files. A path that leaves its folder,
// an absolute one and every other name are not.
bool IsAllowedName(const QString &name);

// Where a program directory keeps its backups.
QString BackupDirOf(const QString &programDir);

// kq-backup-20261214-093000-daily.zip
QString BackupFileName(const QDateTime &at, Reason reason);

struct Sources final
{
    QString programDir;
    QString dataDir;
};

// Makes a backup at `path`, a name nothing stands under: written as
// `path` + ".part", read back and checked (every byte against the sums taken
// of the files before they were packed), pushed to the disk and only then
// renamed to `path`. The caller holds the data directory's lock.
Result<Manifest> WriteBackup(const Sources &sources, const QString &path, Reason reason, const QDateTime &at);

// What reading a backup found: its manifest, and the register pair's
// structure as the check sees it ("" when sound, else the faults' codes).
struct Checked final
{
    Manifest manifest;
    QStringList registerFaults;
};

// Reads a backup through and checks it: a zip, a manifest this program
// reads, every entry an allowed name, a plain file, listed in the manifest
// with its size and sum, and every listed file there. With `extractTo` (an
// empty folder), the checked files are written there under their names
// without the "data/" and "program/" prefixes' folders merged: data files
// in `extractTo`/data, program files in `extractTo`/program. `Sums` alone
// skips the register pair's structure (`registerFaults` stays empty) where
// nothing is extracted: the writer's own read-back, whose sums were taken of
// the files it packed.
enum class Inspect { Structure, Sums };
Result<Checked> VerifyBackup(const QString &path, const QString &extractTo = {},
                             Inspect inspect = Inspect::Structure);

// A backup found in a folder.
struct Listed final
{
    QString path;
    qint64 bytes = 0;
    // From its name, so that listing reads no zip.
    QDateTime madeAt;
    Reason reason = Reason::Manual;
};

// The backups in `dir`, the newest first; other files are passed over.
std::vector<Listed> ListBackups(const QString &dir);

// Removes all but the newest `keep` backups of `dir` that no month close
// made; a month close's are kept. Gives the removed files' paths.
QStringList Rotate(const QString &dir, int keep = 30);

// What making a backup the usual way did.
struct Made final
{
    QString path;
    Manifest manifest;
    QString copyPath;    // the copy in the second folder, when one was made
    QString copyWarning; // why the second folder has no copy, when it should
    QStringList removed; // older backups the rotation removed
};

// Makes a backup in the program directory's backup folder, copies it to
// `secondFolder` (kq.ini's BackupFolder; empty for none) and rotates both.
// A second folder that is missing or full gives a warning, never a
// failure. The caller holds the data directory's lock.
Result<Made> MakeBackup(const Sources &sources, Reason reason, const QDateTime &at,
                        const QString &secondFolder);

// The backup the program makes as it leaves, once a day: none when the
// day already has one, when the data directory holds no register, or while
// another writer holds its lock. What happened goes into the log, a second
// folder's warning with it; nothing is asked of the user on the way out.
void DailyBackup(const Sources &sources, const QDateTime &now, const QString &secondFolder);

// Whether `dir` holds a backup made on `day`.
bool MadeOn(const QString &dir, const QDate &day);

// Whether the second folder holds a copy of the newest backup of the
// program directory; empty when it does (or none is asked for), else why
// not, for the check.
QString SecondFolderProblem(const QString &programDir, const QString &secondFolder);

} // namespace kq::backup
