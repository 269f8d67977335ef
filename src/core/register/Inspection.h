#pragma once

#include "core/records/Result.h"
#include "core/register/Faults.h"

#include <QString>

#include <vector>

namespace kq::reg {

// The structure of a register pair: the header against the files' sizes,
// the attendance file there for every member, staff and attendance keys
// paired. Days, remarks and duplicate numbers are not looked at.
struct RegisterStructure final
{
    std::vector<RegisterFault> faults;
    int header = 0;              // the staff header's count as stored
    int lastCompletePair = 1;    // the last record that is live and paired with its own attendance record
    bool headerMendable = false; // raising the header to lastCompletePair mends the header faults
    int staffRecords = 0;        // records the staff file holds, the header among them
    // The staff record an interrupted add left just after the header (0:
    // none): not a fault, the next add overwrites it.
    int leftover = 0;
    bool Sound() const { return faults.empty(); }
};

RegisterStructure InspectPair(const QString &staffPath, const QString &attendancePath);
RegisterStructure InspectRegister(const QString &dataDir);

// The refusal a writer gives on a damaged register, with the code of its
// first fault; success when sound.
Status RequireSoundRegister(const QString &dataDir);

// The refusal naming the faults of a damaged register, as above.
Status DamagedRegisterRefusal(const QString &dataDir, const RegisterStructure &structure);

// The message naming a register's faults and pointing at the repair.
QString DamagedRegisterMessage(const QString &dataDir, const RegisterStructure &structure);

} // namespace kq::reg
