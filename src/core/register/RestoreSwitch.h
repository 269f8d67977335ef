#pragma once

#include "core/records/Result.h"

#include <QString>
#include <QStringList>

namespace kq::reg {

// A restore puts many files back at once; a stop at any instant must leave
// either the files that were there or the restored ones, never a mix. So
// the restored files are first written, whole and on the disk, into a
// staging folder of the data directory; a marker naming every move is then
// written, which commits the switch; then the files are renamed into place.
// Whatever opens the data directory next finishes a committed switch or
// drops an uncommitted one, as for the compaction.

// The staging folder (data files in "data/", program files in "program/")
// and the marker.
QString RestoreStagingIn(const QString &dataDir);
QString RestoreMarkerIn(const QString &dataDir);

// The moves one switch makes.
struct RestoreMoves final
{
    QString programDir;  // where the program files go; empty for none
    QStringList put;     // data files, by their path in the data directory, taken from the staging folder
    QStringList program; // program files, by name, taken from the staging folder
    QStringList aside;   // data files renamed to `name` + `asideSuffix`
    QString asideSuffix; // ".before-restore-20261214-093000"
};

// Writes the marker (committing the switch) and makes the moves. The
// staging folder holds every file of `moves`, on the disk. The caller holds
// the data directory's lock.
Status SwitchToRestored(const QString &dataDir, const RestoreMoves &moves);

// Called before a data directory's files are opened: finishes a committed
// switch, or removes the staging folder of one that never committed.
Status RecoverInterruptedRestore(const QString &dataDir);

// Whether a committed switch is not yet finished: readers must not read the
// files then.
bool RestoreHalfDone(const QString &dataDir);

} // namespace kq::reg
