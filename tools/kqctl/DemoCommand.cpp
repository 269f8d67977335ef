// kqctl demo: a working organisation made through the same code as the
// program's own windows: the system definition's save, the staff editor's
// add, the terminal's classification and recording, the remark editor's save.
#include "Demo.h"
#include "Tool.h"

#include "core/processing/DayRemark.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/RegularFile.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/shell/Installation.h"
#include "core/shell/Session.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "core/sysdef/SysDef.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace kqctl {

namespace {

// Fills the system definition's boxes as a user would type them. The rest days become "0,6" from
// 600 (600 % 100 = 0, 600 / 100 = 6), and the storage path is the program directory in native
// separators.
kq::SysDefBoxes DemoBoxes(const DemoSettings &d, const QString &programDir)
{
    namespace b = kq::sysdef;
    kq::SysDefBoxes boxes;
    boxes[b::kUserName] = d.orgName;
    boxes[b::kUserSerial] = QStringLiteral("DEMO");
    boxes[b::kDatabaseName] = d.databaseName;
    boxes[b::kStoragePath] = QDir::toNativeSeparators(programDir);
    boxes[b::kPassword] = d.workPassword;
    boxes[b::kMorningOn] = d.morningOn;
    boxes[b::kMorningOff] = d.morningOff;
    boxes[b::kAfternoonOn] = d.afternoonOn;
    boxes[b::kAfternoonOff] = d.afternoonOff;
    boxes[b::kRestDays] = QStringLiteral("%1,%2").arg(d.restDays % 100).arg(d.restDays / 100);
    boxes[b::kCutoffDay] = QString::number(d.cutoffDay);
    boxes[b::kGrace] = QString::number(d.graceMinutes);
    // No card reader and no automatic shutdown on a demonstration computer.
    boxes[b::kReaderPort] = QStringLiteral("0");
    boxes[b::kShutdown] = QStringLiteral("-1");
    return boxes;
}

// While this file exists in the program directory, CmdDemo treats the demo as unfinished.
const QString kDemoBuildingMarker = QStringLiteral("kqdemo.part");

// The totals the report shows. Corrections are the remarks that start with '@', so they are also
// counted in remarks.
struct DemoCounts
{
    qint64 punches = 0;
    qint64 remarks = 0;
    qint64 corrections = 0;
};

// Adds each demo member through the staff register's Add, in DemoMembers order. Any outcome other
// than Written stops the loop and names the member. Members added before the failure are not
// removed here.
std::optional<Failure> AddMembers(const QString &dataDir)
{
    kq::staff::StaffRegister reg(dataDir);
    if (kq::Status s = reg.Open(); !s)
        return Failure{kExitError, s.error()};
    for (const kq::StaffRecord &member : DemoMembers()) {
        const kq::staff::EditResult added = reg.Add(kq::staff::FormOf(member));
        if (added.outcome != kq::staff::EditOutcome::Written)
            return Failure{kExitError,
                           QStringLiteral("无法新增示范职工 %1：%2").arg(member.Key(), added.message)};
    }
    return std::nullopt;
}

// The days from the first day of last attendance month up to yesterday, as
// the clock-in terminal would have recorded them; today is left to the user.
std::optional<Failure> RecordDays(const kq::SysParamRecord &sys, const QString &dataDir, const QDate &first,
                                  const QDate &today, DemoCounts &counts)
{
    // The schedule comes from the saved system parameters, so punches are classified by the times
    // the definition just saved.
    const kq::Result<kq::Schedule> schedule = kq::LoadSchedule(sys);
    if (!schedule)
        return Failure{kExitError, schedule.error()};
    kq::StaffFile staff(dataDir);
    kq::AttendanceFile attendance(dataDir);
    kq::RemarksFile remarks(dataDir);
    // The staff file is opened read-only, since only record numbers are read from it.
    for (const kq::Status &s : {staff.OpenReadOnly(), attendance.Open(), remarks.Open()}) {
        if (!s)
            return Failure{kExitError, s.error()};
    }
    kq::AttendanceRecord buffer;
    const int members = static_cast<int>(DemoMembers().size());
    for (int member = 0; member < members; ++member) {
        // Relies on AddMembers having written DemoMembers in order from record 2, so that index
        // member is record member+2.
        const int recordNo = staff.Read(member + 2).recordNo;
        // Stops before today, so today gets no punches or remarks.
        for (QDate day = first; day < today; day = day.addDays(1)) {
            const kq::DayPlace place = kq::PlaceOf(day, sys.cutoffDay);
            for (const QTime &time : DemoPunches(member, day)) {
                // Classification takes seconds since midnight. For example, 7:55:30 gives 28530. A
                // time that gets no kind is skipped rather than recorded.
                const std::optional<kq::PunchKind> kind =
                    kq::ClassifyNow(*schedule, time.msecsSinceStartOfDay() / 1000);
                if (!kind)
                    continue;
                const kq::Result<kq::PunchResult> punch =
                    kq::RecordPunch(attendance, buffer, recordNo, place, *kind);
                if (!punch)
                    return Failure{kExitError, punch.error()};
                // Only punches whose result is Recorded are counted.
                counts.punches += *punch == kq::PunchResult::Recorded ? 1 : 0;
            }
            // The remark is saved after the day's punches, into the same attendance place, using
            // the same buffer.
            if (const std::optional<QString> remark = DemoRemark(member, day)) {
                const auto saved = kq::SaveDayRemark(
                    attendance.DataDir(), kq::RemarkTarget{recordNo, 0, {}, place}, *remark, buffer);
                if (!saved)
                    return Failure{kExitError, saved.error()};
                ++counts.remarks;
                counts.corrections += remark->startsWith(u'@') ? 1 : 0;
            }
        }
    }
    return std::nullopt;
}

// The organisation's name for the main menu, unless an installation file is
// there already.
std::optional<Failure> WriteInstallation(const QString &programDir, const DemoSettings &d)
{
    // An existing installation file is left as it is, and nothing is written.
    QFile ini(kq::InstallationPath(programDir));
    if (ini.exists())
        return std::nullopt;
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(QStringLiteral("[Installation]\nOrgName=%1\nUserSerial=DEMO\n").arg(d.orgName).toUtf8()) <
            0)
        return Failure{kExitError, QStringLiteral("%1：无法写入").arg(ini.fileName())};
    return std::nullopt;
}

} // namespace

// The order matters. The program directory is locked before anything is touched. A leftover
// building marker clears the earlier attempt. An existing definition is refused. The marker is
// made before the first write and removed only after the last, so an interrupted run is recognised
// next time.
int CmdDemo(const Options &options, const ToolIo &io, Run &run)
{
    const QDate today = Today(options, io);
    if (!today.isValid())
        return Fail(io, kExitError, QStringLiteral("无法得知今天的日期"));
    if (!QDir().mkpath(options.home))
        return Fail(io, kExitError, QStringLiteral("无法建立目录 %1").arg(options.home));
    const QString programDir = QFileInfo(options.home).absoluteFilePath();
    if (auto failure = run.LockProgramDir(programDir))
        return Fail(io, *failure);
    // While this file stands the demo is unfinished: a later demo clears
    // what this one made and starts again instead of refusing the directory.
    const QString building = QDir(programDir).filePath(kDemoBuildingMarker);
    // The link is checked as well as the file, because exists() is false for a link that leads
    // nowhere.
    if (QFileInfo::exists(building) || kq::IsLink(building)) {
        QFile::remove(kq::SysParamPath(programDir));
        QFile::remove(kq::InstallationPath(programDir));
        QDir(QDir(programDir).filePath(DemoSettings().databaseName)).removeRecursively();
    }
    // A missing or empty system parameter file counts as a new directory, since its size reads as
    // 0.
    if (QFileInfo(kq::SysParamPath(programDir)).size() > 0)
        return Fail(
            io, kExitError,
            QStringLiteral("%1：已有系统定义；示范单位只建在新的目录中").arg(kq::SysParamPath(programDir)));
    {
        // Made afresh: opening whatever stands under the name would empty a
        // file a link there leads to.
        QFile::remove(building);
        QFile marker;
        if (kq::Status s = kq::CreateNewFile(marker, building); !s)
            return Fail(io, kExitError, s.error());
    }

    DemoSettings settings;
    // --password replaces the default work password.
    if (options.password)
        settings.workPassword = *options.password;
    const kq::SysDefBoxes boxes = DemoBoxes(settings, programDir);
    // The boxes are checked before saving. Only the Ready stage goes on to SaveSystemDefinition.
    if (const kq::SysDefPlan plan = kq::PlanSysDefSave(boxes, false);
        plan.stage != kq::SysDefPlan::Stage::Ready)
        return Fail(io, kExitError,
                    QStringLiteral("%1 不能作为存储路径（须为绝对路径，GBK 编码不超过 68 字节）：%2")
                        .arg(programDir, plan.message.trimmed()));
    // SaveSystemDefinition fills session.dataDir and session.sysParam, which every later step
    // reads. Adding members and recording days therefore have to come after it.
    kq::Session session;
    session.programDir = programDir;
    const kq::SysDefSaveOutcome saved = kq::SaveSystemDefinition(
        session, boxes, false,
        QStringLiteral("欢迎使用考勤管理系统。这是%1的示范数据。").arg(settings.orgName));
    if (!saved.ok)
        return Fail(io, kExitError, QStringLiteral("系统定义未能保存：%1").arg(saved.message.trimmed()));
    if (auto failure = WriteInstallation(programDir, settings))
        return Fail(io, *failure);
    if (auto failure = AddMembers(session.dataDir))
        return Fail(io, *failure);

    const int cutoff = session.sysParam.cutoffDay;
    const kq::AttendanceMonth current = kq::PlaceOf(today, cutoff).month;
    const kq::AttendanceMonth previous = current.Previous();
    // Recording starts on the first day of the attendance month before today's, by the saved
    // cutoff day.
    const QDate first = kq::MonthStart(previous, cutoff);
    DemoCounts counts;
    // The data directory is locked only once the save has created it, before punches and remarks
    // go into it.
    if (auto failure = run.LockDataDir(session.dataDir))
        return Fail(io, *failure);
    if (auto failure = RecordDays(session.sysParam, session.dataDir, first, today, counts))
        return Fail(io, *failure);
    // Removing the marker marks the demo as finished. If it stayed, the next demo would delete
    // everything made here.
    if (!QFile::remove(building))
        return Fail(io, kExitError, QStringLiteral("%1：无法删除").arg(building));

    // Counts distinct departments. The demo rows have three.
    QSet<QString> departments;
    for (const kq::StaffRecord &m : DemoMembers())
        departments.insert(m.department);
    const auto monthJson = [cutoff](kq::AttendanceMonth m) {
        return QJsonObject{{QStringLiteral("year"), m.year},
                           {QStringLiteral("month"), m.index},
                           {QStringLiteral("first_day"), kq::MonthStart(m, cutoff).toString(Qt::ISODate)},
                           {QStringLiteral("last_day"), kq::MonthEnd(m, cutoff).toString(Qt::ISODate)}};
    };
    const qint64 members = static_cast<qint64>(DemoMembers().size());
    const QJsonObject json{{QStringLiteral("program_dir"), programDir},
                           {QStringLiteral("data_dir"), session.dataDir},
                           {QStringLiteral("members"), members},
                           {QStringLiteral("departments"), departments.size()},
                           {QStringLiteral("punches"), counts.punches},
                           {QStringLiteral("remarks"), counts.remarks},
                           {QStringLiteral("corrections"), counts.corrections},
                           {QStringLiteral("months"), QJsonArray{monthJson(previous), monthJson(current)}}};
    if (options.format == Format::Json) {
        Write(io, RenderJson(json));
        return kExitOk;
    }
    Table table;
    table.columns = {{QStringLiteral("program_dir"), QStringLiteral("程序目录")},
                     {QStringLiteral("data_dir"), QStringLiteral("数据目录")},
                     {QStringLiteral("members"), QStringLiteral("职工")},
                     {QStringLiteral("departments"), QStringLiteral("部门")},
                     {QStringLiteral("punches"), QStringLiteral("打卡")},
                     {QStringLiteral("remarks"), QStringLiteral("备注")},
                     {QStringLiteral("corrections"), QStringLiteral("其中更正")},
                     {QStringLiteral("first_day"), QStringLiteral("打卡自")},
                     {QStringLiteral("last_day"), QStringLiteral("打卡至")}};
    table.rows.append({Cell::Text(programDir), Cell::Text(session.dataDir), Cell::Int(members),
                       Cell::Int(departments.size()), Cell::Int(counts.punches), Cell::Int(counts.remarks),
                       Cell::Int(counts.corrections), Cell::Text(kq::ShortDate(first)),
                       Cell::Text(kq::ShortDate(today.addDays(-1)))});
    if (options.format == Format::Table)
        Write(io, RenderVertical(table, {QStringLiteral("示范单位“%1”已建立").arg(settings.orgName)}));
    else
        Emit(io, options.format, table, json);
    return kExitOk;
}

} // namespace kqctl
