/*
 * Carries out a restore's switch so that a stop at any point can be finished later.
 * SwitchToRestored writes the moves as a JSON marker, syncs the folder, and only then makes the
 * moves. RecoverInterruptedRestore reads a marker it finds, checks every name in it and makes the
 * same moves again; with no marker, it removes a leftover staging folder. The moves set existing
 * files aside, rename staged files into place and sync each folder touched. They then remove the
 * staging folder and, last, the marker.
 */
#include "core/register/RestoreSwitch.h"

#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"
#include "core/records/WholeFile.h"
#include "core/register/CompactionRecovery.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kq::reg {

namespace {

constexpr qint64 kMaxMarkerBytes = 64 * 1024 * 1024;

QJsonArray ToArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList FromArray(const QJsonValue &value)
{
    QStringList list;
    // A missing or non-array value gives an empty list; a non-string element becomes an empty
    // string, which Inside then refuses.
    for (const QJsonValue v : value.toArray())
        list.append(v.toString());
    return list;
}

// A name the marker may move: a path inside its folder.
bool Inside(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\'))
        return false;
    const QStringList parts = name.split(u'/');
    for (const QString &p : parts) {
        // An empty segment rules out doubled or trailing slashes: "sub/KQ.DAT" passes, while
        // "sub//KQ.DAT" and "../KQ.DAT" do not.
        if (p.isEmpty() || p == u"." || p == u"..")
            return false;
    }
    return true;
}

Status RemoveStaging(const QString &dataDir)
{
    QDir staging(RestoreStagingIn(dataDir));
    // A staging path that is a link is removed as a link, not followed into its target.
    if (IsLink(staging.path()))
        return QFile::remove(staging.path())
                   ? Status()
                   : Status::failure(QStringLiteral("无法删除 %1").arg(staging.path()));
    if (staging.exists() && !staging.removeRecursively())
        return Status::failure(QStringLiteral("无法删除恢复留下的文件夹 %1").arg(staging.path()));
    return SyncDir(dataDir);
}

// Every move of the marker, each one skipped when already made, so that a
// stop half way through is finished by making them again.
Status MakeMoves(const QString &dataDir, const RestoreMoves &moves)
{
    const QDir data(dataDir);
    const QDir staging(RestoreStagingIn(dataDir));
    QStringList touchedDirs{dataDir};
    for (const QString &name : moves.aside) {
        const QString from = data.filePath(name);
        const QString to = from + moves.asideSuffix;
        // On a rerun the restored file may already sit at `from`; the existing aside copy then
        // keeps it from being set aside.
        if (QFileInfo::exists(from) && !QFileInfo::exists(to))
            if (Status s = ReplaceFile(from, to); !s)
                return s;
    }
    for (const QString &name : moves.put) {
        const QString from = staging.filePath(QStringLiteral("data/") + name);
        const QString to = data.filePath(name);
        // A staged file already gone was moved by an earlier run. The link test also catches a
        // staged link whose target is missing.
        if (!QFileInfo::exists(from) && !IsLink(from))
            continue;
        const QString folder = QFileInfo(to).path();
        if (!QDir().mkpath(folder))
            return Status::failure(QStringLiteral("无法建立文件夹 %1").arg(folder));
        if (!touchedDirs.contains(folder))
            touchedDirs.append(folder);
        if (Status s = ReplaceFile(from, to); !s)
            return s;
    }
    if (!moves.programDir.isEmpty()) {
        for (const QString &name : moves.program) {
            const QString from = staging.filePath(QStringLiteral("program/") + name);
            if (!QFileInfo::exists(from))
                continue;
            if (Status s = ReplaceFile(from, QDir(moves.programDir).filePath(name)); !s)
                return s;
        }
        touchedDirs.append(moves.programDir);
    }
    // The folders are synced before the staging folder and marker go, so the renames reach the
    // disk first.
    for (const QString &dir : touchedDirs)
        if (Status s = SyncDir(dir); !s)
            return s;
    // Done: the staging folder goes before the marker, so that a stop in
    // between finds a marker with nothing left to move.
    if (Status s = RemoveStaging(dataDir); !s)
        return s;
    if (!QFile::remove(RestoreMarkerIn(dataDir)))
        return Status::failure(QStringLiteral("无法删除 %1").arg(RestoreMarkerIn(dataDir)));
    return SyncDir(dataDir);
}

Result<RestoreMoves> ReadMarker(const QString &dataDir)
{
    using R = Result<RestoreMoves>;
    const Result<QByteArray> bytes = ReadRegularFile(RestoreMarkerIn(dataDir), kMaxMarkerBytes);
    if (!bytes)
        return R::failure(bytes.error());
    // Bytes that are not a JSON object give an empty object, hence an empty suffix, which fails
    // the check below.
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    RestoreMoves moves;
    moves.programDir = o.value(QStringLiteral("program_dir")).toString();
    moves.put = FromArray(o.value(QStringLiteral("put")));
    moves.program = FromArray(o.value(QStringLiteral("program")));
    moves.aside = FromArray(o.value(QStringLiteral("aside")));
    moves.asideSuffix = o.value(QStringLiteral("aside_suffix")).toString();
    // The suffix must be a dot and a relative name: ".bak" passes, "." alone does not.
    bool sound = moves.asideSuffix.startsWith(u'.') && Inside(moves.asideSuffix.mid(1));
    for (const QStringList *list : {&moves.put, &moves.aside})
        for (const QString &name : *list)
            sound = sound && Inside(name);
    for (const QString &name : moves.program)
        sound = sound && Inside(name) && !name.contains(u'/');
    if (!sound)
        return R::failure(QStringLiteral("%1 不是本程序写的恢复标记；请先查看它，再删除它和 %2")
                              .arg(QDir::toNativeSeparators(RestoreMarkerIn(dataDir)),
                                   QDir::toNativeSeparators(RestoreStagingIn(dataDir))));
    return moves;
}

} // namespace

QString RestoreStagingIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_RESTORE.tem"));
}

QString RestoreMarkerIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_RESTORE.ok"));
}

Status SwitchToRestored(const QString &dataDir, const RestoreMoves &moves)
{
    const QJsonObject marker{
        {QStringLiteral("program_dir"), moves.programDir},   {QStringLiteral("put"), ToArray(moves.put)},
        {QStringLiteral("program"), ToArray(moves.program)}, {QStringLiteral("aside"), ToArray(moves.aside)},
        {QStringLiteral("aside_suffix"), moves.asideSuffix},
    };
    if (Status s = WriteWholeFile(RestoreMarkerIn(dataDir), QJsonDocument(marker).toJson()); !s)
        return s;
    // The switch counts as committed only once the marker's folder entry is synced; from then on,
    // recovery can rerun MakeMoves.
    if (Status s = SyncDir(dataDir); !s)
        return s;
    return MakeMoves(dataDir, moves);
}

Status RecoverInterruptedRestore(const QString &dataDir)
{
    // A marker that is a dangling link reads as absent to exists(), so it is also tested as a
    // link.
    if (QFileInfo::exists(RestoreMarkerIn(dataDir)) || IsLink(RestoreMarkerIn(dataDir))) {
        const Result<RestoreMoves> moves = ReadMarker(dataDir);
        if (!moves)
            return Status::failure(moves.error());
        return MakeMoves(dataDir, *moves);
    }
    // A staging folder without a marker never committed, so it is dropped and the old files stand.
    if (QFileInfo::exists(RestoreStagingIn(dataDir)) || IsLink(RestoreStagingIn(dataDir)))
        return RemoveStaging(dataDir);
    return {};
}

bool RestoreHalfDone(const QString &dataDir)
{
    return QFileInfo::exists(RestoreMarkerIn(dataDir)) || IsLink(RestoreMarkerIn(dataDir));
}

} // namespace kq::reg
