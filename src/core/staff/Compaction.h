#pragma once

#include "core/records/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace kq::staff {

// Called at every step boundary of the compaction with a running index;
// returning false makes the compaction fail at that point. Tests use it to
// stop the work at each boundary in turn.
using CompactionHook = std::function<bool(int boundary)>;

// Rewrites RD_XX.DAT and KQ_JL.DAT of `dataDir` without the deleted and
// empty records: survivors keep their order and are renumbered 2..n without
// gaps, each with its own attendance record (every byte of it) at the same
// number; both headers hold n. The new pair is built in RD_XX.tem and
// KQ_JL.tem from empty files and pushed to the disk before the switch, so
// an interruption at any instant leaves the old pair or the new one (see
// RecoverInterruptedCompaction). Records 2 to the larger of the header's
// count and `lastRecordNo` are looked at. A survivor that never got an
// attendance record (RecordNo below 2) gets a fresh one dated `today`.
// Returns n. Both files must be closed by every other holder.
Result<int> CompactRegister(const QString &dataDir, const QDate &today, int lastRecordNo = 0,
                            const CompactionHook &hook = {});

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

} // namespace kq::staff
