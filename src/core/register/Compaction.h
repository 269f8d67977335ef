#pragma once

#include "core/records/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace kq::reg {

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

class Register;
// The same for a register its caller has opened for writing, whose check
// the compaction trusts instead of reading the register through a second
// time; a register held without its files open is refused.
Result<int> CompactOpenRegister(Register &reg, const QDate &today, int lastRecordNo = 0,
                                const CompactionHook &hook = {});

} // namespace kq::reg
