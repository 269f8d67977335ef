#pragma once

#include "core/records/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kq::reg {

// Called before a data directory's record files are opened: completes a
// compaction that was interrupted after its new pair was complete, or rolls
// back one that was interrupted before (its temporary files are removed).
// A committed pair that is not whole and consistent is never put in place:
// the old pair stays, the leftovers are moved aside and the call fails with
// what happened.
Status RecoverInterruptedCompaction(const QString &dataDir);

// What an interrupted compaction left in a data directory.
struct CompactionState final
{
    enum class Kind {
        None,         // nothing left
        Uncommitted,  // temporary files of a build that never committed: dropped
        Complete,     // committed, and the new pair is whole and consistent: put in place
        Broken,       // committed, but the new pair is not whole: the old pair stays
        HalfSwitched, // the new staff file is in place, the rest of the new pair is not whole
    };
    Kind kind = Kind::None;
    QString problem; // why the new pair is not whole
};
CompactionState InspectCompaction(const QString &dataDir);

// Whether a compaction was committed and not yet put in place: readers must
// not pair the files then.
bool CompactionHalfDone(const QString &dataDir);

// Renames the temporary files to names ending in `suffix` and removes the
// marker; gives the new names.
Result<QStringList> MoveCompactionLeftoversAside(const QString &dataDir, const QString &suffix);

// The file whose presence says that RD_XX.tem and KQ_JL.tem are complete
// and are to replace the pair.
QString CompactionMarkerIn(const QString &dataDir);
QString StaffTemporaryIn(const QString &dataDir);
QString AttendanceTemporaryIn(const QString &dataDir);

// The steps the compaction's switch and the recovery share: a file renamed
// over another in one step, and a directory pushed to the disk.
Status ReplaceFile(const QString &from, const QString &to);
Status SyncDir(const QString &dir);
// Renames the new pair over the old one once the marker stands, calling
// `step` after each rename (a failure stops there); each step can be
// repeated after an interruption.
Status PutNewPairInPlace(const QString &dataDir, const std::function<Status()> &step);

} // namespace kq::reg
