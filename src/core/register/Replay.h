#pragma once

#include "core/journal/Journal.h"
#include "core/records/Result.h"

#include <QString>

#include <vector>

namespace kq::reg {

// A change the journal holds and the records do not show: a writer stopped
// between the journal's line and its record (a kill, a power cut), or the
// attendance file was put back from a copy older than the journal.
struct UnappliedChange final
{
    journal::Line line;
    int recordNo = 0; // the member's attendance record
    QString description;
};

// The day changes (punches, absence marks, a day's last remark) whose
// effect the member's attendance record lacks. A month that since holds a
// later year's days, a member no longer in the register and a remark the
// day has since replaced are passed over: nothing there to replay.
Result<std::vector<UnappliedChange>> FindUnappliedChanges(const QString &dataDir);

// Makes the changes in the records, each as its writer would have (a month
// of an earlier year started afresh first); what is already there is left,
// so a second replay changes nothing. The caller holds the data lock.
Status ReplayChanges(const QString &dataDir, const std::vector<UnappliedChange> &changes);

} // namespace kq::reg
