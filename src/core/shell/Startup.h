#pragma once

#include "core/records/Calendar.h"
#include "core/records/Result.h"

#include <QString>

#include <array>
#include <memory>

class QLockFile;

namespace kq {

struct Session;

// Fills the session's month table from the year of its clock.
void BuildMonthDays(Session &session);

// One running program per program directory: kq.lock there. The lock of a
// program that died is taken over, also when a power cut left its file empty
// or unreadable.
class InstanceLock final
{
public:
    enum class Outcome { Taken, HeldByAnother, Failed };

    explicit InstanceLock(const QString &directory, const QString &fileName = QStringLiteral("kq.lock"));
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Outcome Take();
    QString Path() const;
    // What went wrong when Take gave Failed, for the user.
    QString Problem() const { return m_problem; }
    void Release();

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_problem;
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
