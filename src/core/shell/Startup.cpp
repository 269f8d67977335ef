/*
 * Fills the session at start-up: the month table for the clock's year, the system parameters with
 * the data directory and shown organisation name, and the holiday calendar. It also wraps the
 * single-instance lock file. LoadSystemParameters has to follow ApplyInstallation, which would
 * otherwise reset orgName to the installation's possibly empty name.
 */
#include "core/shell/Startup.h"

#include "core/ports/Clock.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"

#include <QDir>
#include <QFileInfo>

namespace kq {

void BuildMonthDays(Session &session)
{
    // The year comes from the session clock, so a test clock decides which month table and leap
    // flag are built.
    const int year = session.clock->Now().date().year();
    session.monthDays = MonthDaysOf(year);
    session.leapYear = IsLeapYear(year);
}

InstanceLock::InstanceLock(const QString &directory, const QString &fileName)
    : m_lock(QDir(directory).filePath(fileName))
{}

Status LoadSystemParameters(Session &session)
{
    Result<LoadedSysParams> loaded = LoadSysParams(session.programDir);
    if (!loaded)
        return Status::failure(loaded.error());
    session.sysParam = loaded->record;
    session.sysParamPresent = loaded->present;
    session.dataDir = loaded->dataDir;
    // The stored name is known only now, so the shown name is recomputed here; an installation
    // name still takes precedence.
    session.orgName = ShownOrgName(session);
    // The program goes on without a calendar it cannot read; the windows
    // that use one report the fault as they open.
    (void)LoadHolidays(session);
    return {};
}

Status LoadHolidays(Session &session)
{
    // Without a data directory there is no calendar to read; an empty calendar replaces any
    // earlier one, and this is not an error.
    if (session.dataDir.isEmpty()) {
        session.holidays = std::make_shared<HolidayCalendar>();
        return {};
    }
    Result<HolidayCalendar> loaded = LoadHolidayCalendar(session.dataDir);
    if (!loaded) {
        // The previous calendar is replaced even on failure, so rest days never come from an
        // earlier data directory's file.
        session.holidays = std::make_shared<HolidayCalendar>();
        return Status::failure(loaded.error());
    }
    session.holidays = std::make_shared<const HolidayCalendar>(std::move(*loaded));
    return {};
}

bool SystemDefined(const Session &session)
{
    // Both conditions must hold: a record that names no data directory still counts as undefined.
    return session.sysParamPresent != 0 && DefinesDataDir(session.sysParam);
}

QString ShownOrgName(const Session &session)
{
    if (!session.installationOrgName.isEmpty())
        return session.installationOrgName;
    return StripSpaces(session.sysParam.userName);
}

} // namespace kq
