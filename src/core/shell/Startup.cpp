#include "core/shell/Startup.h"

#include "core/ports/Clock.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace kq {

void BuildMonthDays(Session &session)
{
    const int year = session.clock->Now().date().year();
    session.monthDays = MonthDaysOf(year);
    session.leapYear = IsLeapYear(year);
}

InstanceLock::InstanceLock(const QString &directory, const QString &fileName)
    : m_path(QDir(directory).filePath(fileName))
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // A live holder keeps its lock however long it runs; only a dead one's
    // lock is taken over.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::Take()
{
    m_problem.clear();
    const QString shown = QDir::toNativeSeparators(m_path);
    if (QFileInfo(m_path).isDir()) {
        m_problem = QStringLiteral("锁文件 %1 是一个目录，无法加锁；请删除或改名这个目录").arg(shown);
        return Outcome::Failed;
    }
    if (m_lock->tryLock(0))
        return Outcome::Taken;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        // The holder keeps the file open and locked for as long as it runs,
        // so a file nobody keeps locked is a dead holder's, however it reads:
        // left empty or garbled by a power cut, or naming a process number
        // that a later process has been given.
        if (m_lock->removeStaleLockFile() && m_lock->tryLock(0))
            return Outcome::Taken;
        if (!QFileInfo(m_path).isWritable()) {
            m_problem = QStringLiteral("锁文件 %1 只读，无法加锁；请检查它的权限").arg(shown);
            return Outcome::Failed;
        }
        return Outcome::HeldByAnother;
    }
    case QLockFile::PermissionError:
        m_problem = QStringLiteral("无权建立锁文件 %1（目录只读或权限不足）").arg(shown);
        return Outcome::Failed;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    m_problem = QStringLiteral("无法建立锁文件 %1（磁盘已满或目录不可写）").arg(shown);
    return Outcome::Failed;
}

void InstanceLock::Release()
{
    m_lock->unlock();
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
