#include "core/sysdef/SysDef.h"

#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/Notice.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace kq {

QString SysDefFormatMessage()
{
    return QStringLiteral(" 必须正确填写规范格式！ ");
}
QString SysDefCutoffMessage()
{
    return QStringLiteral("考勤截止日期错误!  ");
}
QString SysDefDatabaseMessage()
{
    return QStringLiteral("必须正确填写数据库名称！");
}
QString SysDefWeekdayMessage()
{
    return QStringLiteral("必须正确填写星期几(0~6)！  ");
}
QString SysDefTimesMessage()
{
    return QStringLiteral("考勤时间定义错误!  ");
}

namespace {

constexpr int kStoragePathWidth = 68;
constexpr int kDatabaseNameWidth = 20;

SysDefBoxes DesignTexts()
{
    SysDefBoxes b;
    b[sysdef::kPassword] = QStringLiteral("80417");
    b[5] = QStringLiteral("8:00");
    b[6] = QStringLiteral("12:00");
    b[7] = QStringLiteral("14:00");
    b[8] = QStringLiteral("18:00");
    b[sysdef::kRestDays] = QStringLiteral("0,6");
    b[sysdef::kCutoffDay] = QStringLiteral("25");
    b[sysdef::kGrace] = QStringLiteral("10");
    b[sysdef::kReaderPort] = QStringLiteral("1");
    b[13] = QStringLiteral("-0.25");
    b[14] = QStringLiteral("-0.25");
    b[15] = QStringLiteral("-0.1");
    b[16] = QStringLiteral("-1");
    b[17] = QStringLiteral("1.5");
    b[18] = QStringLiteral("0.0");
    b[19] = QStringLiteral("0.0");
    b[sysdef::kShutdown] = QStringLiteral("-1");
    return b;
}

// A path text that the record stores exactly as the folders are made: the
// stored field is what the next start-up builds DataDir from.
bool StoresExactly(const QString &text, int width)
{
    const QByteArray bytes = EncodeText(text);
    return bytes.size() <= width && DecodeText(bytes) == text;
}

// The database name names one folder inside the storage path, nothing else.
bool IsFolderName(const QString &name)
{
    if (name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

SysDefPlan Refuse(SysDefPlan plan, SysDefPlan::Stage stage, const QString &message)
{
    plan.stage = stage;
    plan.message = message;
    return plan;
}

} // namespace

SysDefForm SysDefFormFor(const Session &session)
{
    SysDefForm form;
    form.boxes = DesignTexts();
    form.exitVisible = session.sysParamPresent != 0;
    const SysParamRecord &r = session.sysParam;
    SysDefBoxes &b = form.boxes;
    b[sysdef::kUserName] = session.orgName;
    b[sysdef::kUserSerial] = session.userSerial;
    b[sysdef::kDatabaseName] = r.databaseName;
    b[sysdef::kStoragePath] = r.storagePath;
    b[sysdef::kReaderPort] = QString::number(r.readerPort);
    b[sysdef::kShutdown] = QString::number(r.shutdownMinutes);
    if (!StripSpaces(b[sysdef::kDatabaseName]).isEmpty()) {
        form.defined = true;
        b[sysdef::kPassword] = r.workPassword;
        b[5] = r.morningOn;
        b[6] = r.morningOff;
        b[7] = r.afternoonOn;
        b[8] = r.afternoonOff;
        b[sysdef::kRestDays] = QStringLiteral("%1,%2").arg(r.RestFirst()).arg(r.RestSecond());
        b[sysdef::kGrace] = QString::number(r.GraceMinutesAbs());
        form.cameraOn = r.graceMinutes >= 0;
        b[sysdef::kCutoffDay] = QString::number(r.cutoffDay);
    } else {
        b[sysdef::kDatabaseName] = QStringLiteral("KQ_Base");
        b[sysdef::kStoragePath] = QDir::toNativeSeparators(session.programDir);
    }
    return form;
}

SysDefPlan PlanSysDefSave(const SysDefBoxes &boxes, bool cameraOn)
{
    using Stage = SysDefPlan::Stage;
    SysDefPlan plan;

    const double cutoff = LeadingNumber(boxes[sysdef::kCutoffDay]);
    if (cutoff <= 1 || cutoff > 31)
        return Refuse(plan, Stage::Refused, SysDefCutoffMessage());

    const QString database = StripSpaces(boxes[sysdef::kDatabaseName]);
    if (database.isEmpty() || !IsFolderName(database)) {
        plan.enableDatabaseBox = true;
        return Refuse(plan, Stage::Refused, SysDefDatabaseMessage());
    }

    // The folders go under an existing absolute path only: an empty or
    // relative path would put the data wherever the program was started.
    plan.storagePath = NormalizeSpaces(boxes[sysdef::kStoragePath]);
    if (plan.storagePath.isEmpty() || !QDir::isAbsolutePath(plan.storagePath) ||
        !StoresExactly(plan.storagePath, kStoragePathWidth) || !StoresExactly(database, kDatabaseNameWidth))
        return Refuse(plan, Stage::Refused, SysDefFormatMessage());
    plan.snapshotDir = QDir(plan.storagePath).filePath(QStringLiteral("KQ_SXDA"));
    plan.dataDir = plan.storagePath + QDir::separator() + database;

    int first = 0;
    int second = 0;
    const QString restBox = boxes[sysdef::kRestDays];
    const QString rest = StripSpaces(restBox);
    if (!rest.isEmpty()) {
        std::optional<std::int16_t> a;
        std::optional<std::int16_t> b;
        if (!rest.contains(u',')) {
            a = TypedInt16(rest);
            b = 0;
        } else {
            a = TypedInt16(restBox.left(1));
            b = TypedInt16(restBox.right(1));
        }
        if (!a || !b)
            return Refuse(plan, Stage::RefusedAfterFolders, SysDefFormatMessage());
        first = *a;
        second = *b;
        if (first < 0 || first > 6 || second < 0 || second > 6)
            return Refuse(plan, Stage::RefusedAfterFolders, SysDefWeekdayMessage());
    }

    std::array<int, 4> times{};
    for (int k = 0; k < 4; ++k) {
        const std::optional<int> t = ParseTimeOfDay(boxes[sysdef::kMorningOn + k]);
        if (!t)
            return Refuse(plan, Stage::RefusedAfterFolders, SysDefFormatMessage());
        times[k] = *t;
    }
    if (!(times[0] <= times[1] && times[1] <= times[2] && times[2] <= times[3]))
        return Refuse(plan, Stage::RefusedAfterFolders, SysDefTimesMessage());

    const double sign = cameraOn ? 1.0 : -1.0;
    const double grace = RoundHalfEven(LeadingNumber(boxes[sysdef::kGrace]) * sign);
    const std::optional<std::int16_t> port = TypedInt16(boxes[sysdef::kReaderPort]);
    const std::optional<std::int16_t> shutdown = TypedInt16(boxes[sysdef::kShutdown]);
    if (!(grace >= -32768.0 && grace <= 32767.0) || !port || !shutdown)
        return Refuse(plan, Stage::RefusedAfterFolders, SysDefFormatMessage());

    SysParamRecord &f = plan.fields;
    f.userName = StripSpaces(boxes[sysdef::kUserName]);
    f.databaseName = database;
    f.storagePath = plan.storagePath;
    f.workPassword = StripSpaces(boxes[sysdef::kPassword]);
    f.morningOn = StripSpaces(boxes[5]);
    f.morningOff = StripSpaces(boxes[6]);
    f.afternoonOn = StripSpaces(boxes[7]);
    f.afternoonOff = StripSpaces(boxes[8]);
    f.graceMinutes = static_cast<std::int16_t>(grace);
    f.cutoffDay = static_cast<std::int16_t>(RoundHalfEven(cutoff));
    f.restDays = static_cast<std::int16_t>(second * 100 + first);
    f.readerPort = *port;
    f.shutdownMinutes = *shutdown;
    plan.stage = Stage::Ready;
    return plan;
}

namespace {

// Makes the last level of `dir` when it is missing; its parent must exist.
bool EnsureFolder(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.exists())
        return info.isDir();
    return QDir().mkdir(dir);
}

bool MakeFolders(const SysDefPlan &plan)
{
    if (!QFileInfo(plan.storagePath).isDir())
        return false;
    if (!QFileInfo::exists(plan.snapshotDir)) {
        if (!QDir().mkdir(plan.snapshotDir))
            return false;
        // The snapshot folder's marker: an empty file.
        QFile marker(QDir(plan.snapshotDir).filePath(QStringLiteral("SX.DAT")));
        if (!marker.open(QIODevice::ReadWrite))
            return false;
    }
    return EnsureFolder(plan.dataDir);
}

SysDefSaveOutcome Failed(const QString &message, bool enableDatabaseBox = false)
{
    SysDefSaveOutcome out;
    out.message = message;
    out.enableDatabaseBox = enableDatabaseBox;
    return out;
}

} // namespace

SysDefSaveOutcome SaveSystemDefinition(Session &session, const SysDefBoxes &boxes, bool cameraOn,
                                       const QString &noticeBoxText)
{
    const SysDefPlan plan = PlanSysDefSave(boxes, cameraOn);
    if (plan.stage == SysDefPlan::Stage::Refused)
        return Failed(plan.message, plan.enableDatabaseBox);

    if (!MakeFolders(plan))
        return Failed(SysDefFormatMessage());
    session.dataDir = plan.dataDir;
    if (plan.stage == SysDefPlan::Stage::RefusedAfterFolders)
        return Failed(plan.message);

    Result<LoadedSysParams> saved = SaveSysParams(session.programDir, plan.fields);
    if (!saved)
        return Failed(SysDefFormatMessage());
    session.sysParam = saved->record;
    session.sysParamPresent = saved->present;
    session.dataDir = saved->dataDir;

    // The data files, created empty where missing; a second save keeps them.
    session.CloseAllFiles();
    {
        StaffFile staff(session.dataDir);
        AttendanceFile attendance(session.dataDir);
        RemarksFile remarks(session.dataDir);
        if (!staff.open() || !attendance.open() || !remarks.open())
            return Failed(SysDefFormatMessage());
        session.attendanceBuffer = attendance.Read(1);
    }

    session.noticeText = NormalizeSpaces(noticeBoxText);
    if (!WriteNotice(session.dataDir, session.noticeText))
        return Failed(SysDefFormatMessage());

    SysDefSaveOutcome out;
    out.ok = true;
    return out;
}

Status ResetClockInState(Session &session)
{
    if (session.dataDir.isEmpty() || !QFileInfo(session.dataDir).isDir())
        return Status::failure(QStringLiteral("数据目录不存在，请先生效存档！"));
    AttendanceFile attendance(session.dataDir);
    if (Status s = attendance.open(); !s)
        return s;
    AttendanceRecord header = attendance.Read(1);
    header.SetStaffKey(QStringLiteral("0"));
    header.SetRecordDate(0.0);
    if (Status s = attendance.Write(1, header); !s)
        return s;
    attendance.close();
    session.attendanceBuffer = header;
    session.noticeText = QStringLiteral(" ");
    return WriteNotice(session.dataDir, session.noticeText);
}

} // namespace kq
