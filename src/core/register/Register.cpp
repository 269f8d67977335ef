#include "core/register/Register.h"

#include "core/records/FileId.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Inspection.h"
#include "core/register/Repair.h"
#include "core/register/YearStamps.h"

#include <QFileInfo>

namespace kq::reg {

namespace {
// Records carried over from the old program get their years before
// anything can land in one of their months.
Status StampIfDue(const QString &dataDir, const QDate &today, int cutoffDay)
{
    if (cutoffDay <= 0 || !QFileInfo::exists(AttendanceFile::PathIn(dataDir)) ||
        !QFileInfo::exists(StaffFile::PathIn(dataDir)))
        return {};
    const Result<StampReport> stamped = StampUnmarkedRecords(dataDir, today, cutoffDay);
    return stamped ? Status() : Status::failure(stamped.code(), stamped.error());
}
} // namespace

Status PrepareDataForWriting(const QString &dataDir)
{
    if (Status s = RecoverInterruptedCompaction(dataDir); !s)
        return s;
    return RequireSoundRegister(dataDir);
}

Status PrepareForReading(const QString &dataDir, const QDate &today, int cutoffDay)
{
    DataLock lock(dataDir);
    if (lock.Take() != DataLock::Outcome::Taken)
        return {};
    if (Status s = RecoverInterruptedCompaction(dataDir); !s)
        return s;
    return StampIfDue(dataDir, today, cutoffDay);
}

Register::Register(QString dataDir) : m_dataDir(std::move(dataDir)), m_lock(m_dataDir) {}

Register::~Register()
{
    Close();
}

Result<std::unique_ptr<Register>> Register::Hold(const QString &dataDir)
{
    using R = Result<std::unique_ptr<Register>>;
    std::unique_ptr<Register> held(new Register(dataDir));
    if (Status s = held->m_lock.TakeOrRefuse(); !s)
        return R::failure(s.code(), s.error());
    return held;
}

Result<std::unique_ptr<Register>> Register::OpenForWriting(const QString &dataDir, const Options &options)
{
    using R = Result<std::unique_ptr<Register>>;
    Result<std::unique_ptr<Register>> held = Hold(dataDir);
    if (!held)
        return held;
    std::unique_ptr<Register> reg = std::move(*held);
    reg->m_options = options;
    if (Status s = reg->PrepareAndOpen(); !s)
        return R::failure(s.code(), s.error());
    return reg;
}

Status Register::PrepareAndOpen()
{
    const QString &dataDir = m_dataDir;
    if (Status s = OpenOfferingMend(
            dataDir, m_options.prompter, [&dataDir] { return PrepareDataForWriting(dataDir); },
            m_options.title);
        !s)
        return s;
    if (Status s = StampIfDue(dataDir, m_options.today, m_options.cutoffDay); !s)
        return s;
    return OpenFiles();
}

Status Register::OpenFiles()
{
    auto staff = std::make_unique<StaffFile>(m_dataDir);
    auto attendance = std::make_unique<AttendanceFile>(m_dataDir);
    auto remarks = std::make_unique<RemarksFile>(m_dataDir);
    for (const Status &s : {staff->Open(), attendance->Open(), remarks->Open()}) {
        if (!s)
            return s;
    }
    m_staff = std::move(staff);
    m_attendance = std::move(attendance);
    m_remarks = std::move(remarks);
    return {};
}

Status Register::EnsureCurrent()
{
    m_reopened = false;
    if (!FilesOpen())
        return Status::failure(QStringLiteral("数据目录 %1 的考勤文件未打开").arg(m_dataDir));
    const bool current = m_staff->Raw().Id() == IdOfPath(m_staff->Raw().Path()) &&
                         m_attendance->Raw().Id() == IdOfPath(m_attendance->Raw().Path()) &&
                         m_remarks->Id() == IdOfPath(m_remarks->Path());
    if (current)
        return {};
    // The lock is still held: what now stands under the names is checked
    // as at the opening, and taken.
    CloseFiles();
    if (Status s = PrepareAndOpen(); !s)
        return s;
    m_reopened = true;
    return {};
}

void Register::CloseFiles()
{
    m_staff.reset();
    m_attendance.reset();
    m_remarks.reset();
}

void Register::Close()
{
    CloseFiles();
    m_lock.Release();
}

} // namespace kq::reg
