#include "core/shell/Startup.h"

#include "core/ports/Clock.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"

#include <QDir>
#include <QLockFile>

namespace kq {

void BuildMonthDays(Session &session)
{
    const int year = session.clock ? session.clock->Now().date().year() : 2000;
    session.monthDays = MonthDaysOf(year);
    session.leapYear = IsLeapYear(year);
}

InstanceLock::InstanceLock(const QString &programDir)
    : m_path(QDir(programDir).filePath(QStringLiteral("kq.lock")))
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // A live holder keeps its lock however long it runs; only a dead one's
    // lock is taken over.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::Take()
{
    if (m_lock->tryLock(0))
        return Outcome::Taken;
    return m_lock->error() == QLockFile::LockFailedError ? Outcome::HeldByAnother : Outcome::Failed;
}

QString InstanceLock::Path() const
{
    return m_path;
}

Status LoadSystemParameters(Session &session)
{
    Result<LoadedSysParams> loaded = LoadSysParams(session.programDir);
    if (!loaded)
        return Status::failure(loaded.error());
    session.sysParam = loaded->record;
    session.sysParamPresent = loaded->present;
    session.dataDir = loaded->dataDir;
    session.orgName = ShownOrgName(session);
    // The program goes on without a calendar it cannot read; the windows
    // that use one report the fault as they open.
    (void)LoadHolidays(session);
    return {};
}

Status LoadHolidays(Session &session)
{
    if (session.dataDir.isEmpty()) {
        session.holidays = std::make_shared<HolidayCalendar>();
        return {};
    }
    Result<HolidayCalendar> loaded = LoadHolidayCalendar(session.dataDir);
    if (!loaded) {
        session.holidays = std::make_shared<HolidayCalendar>();
        return Status::failure(loaded.error());
    }
    session.holidays = std::make_shared<const HolidayCalendar>(std::move(*loaded));
    return {};
}

bool SystemDefined(const Session &session)
{
    return session.sysParamPresent != 0 && DefinesDataDir(session.sysParam);
}

QString ShownOrgName(const Session &session)
{
    if (!session.installationOrgName.isEmpty())
        return session.installationOrgName;
    return StripSpaces(session.sysParam.userName);
}

} // namespace kq
