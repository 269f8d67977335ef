#pragma once

#include "core/journal/Journal.h"
#include "core/records/Result.h"
#include "core/register/Faults.h"

#include <QString>

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kq {
class Prompter;
}

namespace kq::reg {

// What a repair found and did.
// The change journal's line for a repair about to make `mended`.
journal::Change RepairChange(const QStringList &mended);

struct RepairReport final
{
    std::vector<RegisterFault> found; // every fault seen before mending
    QStringList mended;               // done (or, in a dry run, to be done)
    std::vector<RegisterFault> left;  // what the repair cannot mend, with what to do
    QStringList copies;               // the copies kept before writing
};

// Lists every fault of the register and mends what is safe to mend, each on
// its own: a staff header below its complete live pairs (or 0 and below) is
// raised to the last of them, one beyond the records is lowered to them; a
// RecordNo is set to its record's number where that attendance record
// carries the member and the other carries nobody; the start of an add a
// stop cut short is removed; leftovers of an interrupted compaction that
// cannot be completed are moved aside. A copy of each file changed is kept
// first. What is left is named. With `apply` false nothing is written. The
// caller holds the locks.
Result<RepairReport> RepairRegister(const QString &dataDir, bool apply);

// The one fault a writer offers to mend where it meets it, so that nobody
// is left stuck waiting for an administrator: the staff header below
// complete live pairs (what a stop between a new member's records and the
// header leaves), with nothing else wrong.
struct HeaderMend final
{
    int header = 0;   // the count the header holds
    int raisedTo = 0; // the last complete live pair
};

// The mend a writer may offer on this data directory, looked at under its
// lock; none when the register is sound, has any other fault, is half way
// through a compaction or is held by another program.
std::optional<HeaderMend> OfferableMend(const QString &dataDir);

// The yes/no question offering `mend`.
QString MendQuestion(const HeaderMend &mend);

// The mend `kqctl repair --apply` makes, made by the same code under the
// data directory's lock: a copy of RD_XX.DAT kept, then the header raised.
// Refused, with nothing written, when the register no longer shows exactly
// that fault.
Result<RepairReport> MendHeader(const QString &dataDir);

// A writer's opening: `open` refused for the fault above asks through
// `prompter` whether to mend it; on yes the register is mended and `open`
// runs again, on no (or any other refusal) its refusal stands.
Status OpenOfferingMend(const QString &dataDir, Prompter *prompter, const std::function<Status()> &open,
                        const QString &title = {});

} // namespace kq::reg
