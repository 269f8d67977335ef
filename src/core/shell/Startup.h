#pragma once

#include "core/records/Calendar.h"
#include "core/records/FileLock.h"
#include "core/records/Result.h"

#include <QString>

#include <array>
#include <memory>

namespace kq {

struct Session;

// Fills the session's month table from the year of its clock.
void BuildMonthDays(Session &session);

// One running program per program directory: kq.lock there. The system
// drops the lock of a program that died, however it died: nothing stale is
// ever left to take over.
class InstanceLock final
{
public:
    using Outcome = FileLock::Outcome;

    explicit InstanceLock(const QString &directory, const QString &fileName = QStringLiteral("kq.lock"));

    Outcome Take() { return m_lock.Take(); }
    QString Path() const { return m_lock.Path(); }
    // What went wrong when Take gave Failed, for the user.
    QString Problem() const { return m_lock.Problem(); }
    void Release() { m_lock.Release(); }

private:
    FileLock m_lock;
};

// The start-up's load: SYS_KQ.DAT read (created, port corrected), the
// presence length recorded, DataDir derived while the system is defined.
Status LoadSystemParameters(Session &session);

// Reads the holiday calendar of the data directory into the session; a
// missing file gives an empty calendar, and so does a bad one, whose fault
// (file and line) comes back for the user.
Status LoadHolidays(Session &session);

// Whether the menu entries other than the system definition may be used:
// the parameter file held a record that names a data directory.
bool SystemDefined(const Session &session);

// The organisation's name on the menu, the gate and the printed sheet: the
// installation's when kq.ini names one, else the one the definition stored.
QString ShownOrgName(const Session &session);

} // namespace kq
