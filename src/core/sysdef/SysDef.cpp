/*
 * Turns the system definition window's boxes into the stored system parameters, and the stored
 * parameters back into boxes. SysDefFormFor fills the boxes with design texts, then with the
 * stored values once a data directory is defined. PlanSysDefSave checks the boxes in a fixed order
 * and gives a plan whose stage says whether the folders may still be made. SaveSystemDefinition
 * wraps SaveUnchecked, which makes the folders, takes the register lock, opens the data files,
 * journals the change, writes the notice and then the parameter file, updating the session as it
 * goes. SysDefBoxLocked names the boxes that cannot be typed into. ResetClockInState clears two
 * fields of the attendance header and blanks the notice.
 */
#include "core/sysdef/SysDef.h"

#include "core/records/Attendance.h"
#include "core/records/Codepage.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Notice.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Register.h"
#include "core/register/Repair.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"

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

// The widths come from the field catalogue at compile time, so a text longer than its field is
// refused rather than cut.
constexpr int kStoragePathWidth = SysParamFieldNamed("storage_path").width;
constexpr int kDatabaseNameWidth = SysParamFieldNamed("database_name").width;

// The captions before the boxes, by index.
constexpr std::array<std::u16string_view, kSysDefBoxCount> kBoxLabels = {
    u"用户名称：",
    u"用户序号:",
    u"数据库名:",
    u"存储路径：",
    u"工作密码：",
    u"上午上班时间：",
    u"上午下班时间：",
    u"下午上班时间：",
    u"下午下班时间：",
    u"每周非考勤日：",
    u"每月考勤截止：",
    u"迟到早退宽限：",
    u"读卡器通讯口  COM",
    u"迟到",
    u"早退",
    u"请假",
    u"缺勤",
    u"加班",
    u"出差",
    u"工龄",
    u"全天考勤结束",
};

// The texts a fresh form starts with; any box not set here starts as an empty string.
SysDefBoxes DesignTexts()
{
    SysDefBoxes b;
    b[sysdef::kMorningOn] = QStringLiteral("8:00");
    b[sysdef::kMorningOff] = QStringLiteral("12:00");
    b[sysdef::kAfternoonOn] = QStringLiteral("14:00");
    b[sysdef::kAfternoonOff] = QStringLiteral("18:00");
    b[sysdef::kRestDays] = QStringLiteral("0,6");
    b[sysdef::kCutoffDay] = QStringLiteral("25");
    b[sysdef::kGrace] = QStringLiteral("10");
    b[sysdef::kReaderPort] = QStringLiteral("1");
    // The array's size follows the coefficient index range, so listing more texts than there are
    // coefficient boxes fails to compile.
    const std::array<QString, sysdef::kLastCoefficient - sysdef::kFirstCoefficient + 1> coefficients = {
        QStringLiteral("-0.25"), QStringLiteral("-0.25"), QStringLiteral("-0.1"), QStringLiteral("-1"),
        QStringLiteral("1.5"),   QStringLiteral("0.0"),   QStringLiteral("0.0")};
    for (size_t k = 0; k < coefficients.size(); ++k)
        b[sysdef::kFirstCoefficient + k] = coefficients[k];
    b[sysdef::kShutdown] = QStringLiteral("-1");
    return b;
}

// A path text that the record stores exactly as the folders are made: the
// stored field is what the next start-up builds DataDir from.
bool StoresExactly(const QString &text, int width)
{
    // The text must fit the width once encoded and must decode back to itself, so characters the
    // encoding cannot hold are refused.
    const QByteArray bytes = EncodeText(text);
    return bytes.size() <= width && DecodeText(bytes) == text;
}

// The database name names one folder inside the storage path, nothing else.
bool IsFolderName(const QString &name)
{
    // An empty name is refused by the caller, not here; "." and ".." and any of the listed
    // separator or wildcard characters are refused.
    if (name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

// Takes the plan by value and returns it with the stage, message and box filled in, keeping any
// fields already set.
SysDefPlan Refuse(SysDefPlan plan, SysDefPlan::Stage stage, const QString &message, int box)
{
    plan.stage = stage;
    plan.message = message;
    plan.faultBox = box;
    return plan;
}

QString WithoutBlanks(const QString &text)
{
    QString s;
    for (const QChar c : text) {
        if (!c.isSpace())
            s.append(c);
    }
    return s;
}

// A number as a user types one: an optional sign, digits, an optional
// fraction; blanks anywhere are ignored. Letters are a typing mistake, not 0.
bool IsTypedNumber(const QString &text)
{
    // Examples: " -1 . 5" becomes "-1.5" and passes; "5." passes; "." and "+" fail for lack of
    // digits; "1.2.3" fails at the second point.
    const QString s = WithoutBlanks(text);
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= u'0' && s[i] <= u'9')
            ++digits;
        else if (s[i] == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

// Rest days as typed: one weekday digit 0 to 6, or two joined by one comma,
// blanks ignored. Gives second * 100 + first.
std::optional<std::int16_t> TypedRestDays(const QString &text)
{
    // Examples: "0,6" gives 6*100+0 = 600; "0 , 6" gives the same once blanks are removed; "6"
    // gives 6; "7", "06" and "0,6,1" give nullopt.
    const QString s = WithoutBlanks(text);
    const auto weekday = [](QChar c) { return c >= u'0' && c <= u'6'; };
    if (s.size() == 1 && weekday(s[0]))
        return static_cast<std::int16_t>(s[0].unicode() - u'0');
    if (s.size() == 3 && weekday(s[0]) && s[1] == u',' && weekday(s[2]))
        return static_cast<std::int16_t>((s[2].unicode() - u'0') * 100 + (s[0].unicode() - u'0'));
    return std::nullopt;
}

// The stored notice, read without creating anything: the window only shows it.
QString StoredNotice(const QString &dataDir)
{
    // With no data directory, or a notice file that cannot be opened, the notice is empty; at most
    // 64 KiB is read.
    if (dataDir.isEmpty())
        return {};
    QFile file(NoticePathIn(dataDir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseNoticeLine(file.read(64 * 1024));
}

} // namespace

QString sysdef::BoxLabel(int index)
{
    // An index outside the boxes gives an empty caption.
    if (index < 0 || index >= kSysDefBoxCount)
        return {};
    const std::u16string_view label = kBoxLabels[static_cast<size_t>(index)];
    return QString::fromUtf16(label.data(), static_cast<qsizetype>(label.size()));
}

SysDefForm SysDefFormFor(const Session &session)
{
    SysDefForm form;
    // The design texts come first, and the lines below overwrite the boxes the session knows.
    form.boxes = DesignTexts();
    const SysParamRecord &r = session.sysParam;
    SysDefBoxes &b = form.boxes;
    b[sysdef::kUserName] = session.orgName;
    b[sysdef::kUserSerial] = session.userSerial;
    b[sysdef::kDatabaseName] = r.databaseName;
    b[sysdef::kStoragePath] = r.storagePath;
    b[sysdef::kReaderPort] = QString::number(r.readerPort);
    b[sysdef::kShutdown] = QString::number(r.shutdownMinutes);
    // Stored values fill the remaining boxes only when a parameter record is present and defines a
    // data directory. Otherwise the password comes from the session's initial one, the database
    // name from a fixed default, and the path from the program directory in native separators.
    if (session.sysParamPresent != 0 && DefinesDataDir(r)) {
        form.defined = true;
        form.notice = StoredNotice(session.dataDir);
        b[sysdef::kPassword] = r.workPassword;
        b[sysdef::kMorningOn] = r.morningOn;
        b[sysdef::kMorningOff] = r.morningOff;
        b[sysdef::kAfternoonOn] = r.afternoonOn;
        b[sysdef::kAfternoonOff] = r.afternoonOff;
        b[sysdef::kRestDays] = QStringLiteral("%1,%2").arg(r.RestFirst()).arg(r.RestSecond());
        // Shown without sign: the save takes the sign from cameraOn, so the same box text serves
        // both camera settings.
        b[sysdef::kGrace] = QString::number(r.GraceMinutesAbs());
        form.cameraOn = r.CameraOn();
        b[sysdef::kCutoffDay] = QString::number(r.cutoffDay);
    } else {
        b[sysdef::kPassword] = session.initialPassword;
        b[sysdef::kDatabaseName] = QStringLiteral("KQ_Base");
        b[sysdef::kStoragePath] = QDir::toNativeSeparators(session.programDir);
    }
    return form;
}

SysDefPlan PlanSysDefSave(const SysDefBoxes &boxes, bool cameraOn)
{
    using Stage = SysDefPlan::Stage;
    SysDefPlan plan;

    // Example: "1" is refused and "31" is accepted; "25.5" passes and is stored as 26 by
    // RoundHalfEven below.
    const QString &cutoffBox = boxes[sysdef::kCutoffDay];
    const double cutoff = LeadingNumber(cutoffBox);
    if (!IsTypedNumber(cutoffBox) || cutoff <= 1 || cutoff > 31)
        return Refuse(plan, Stage::Refused, SysDefCutoffMessage(), sysdef::kCutoffDay);

    const QString database = StripSpaces(boxes[sysdef::kDatabaseName]);
    // enableDatabaseBox lets the user retype the name even where the box is locked. An empty or
    // unusable name gets the database message; a name that does not fit or round-trip gets the
    // format message.
    if (database.isEmpty() || !IsFolderName(database) || !StoresExactly(database, kDatabaseNameWidth)) {
        plan.enableDatabaseBox = true;
        return Refuse(plan, Stage::Refused,
                      database.isEmpty() || !IsFolderName(database) ? SysDefDatabaseMessage()
                                                                    : SysDefFormatMessage(),
                      sysdef::kDatabaseName);
    }

    // The folders go under an existing absolute path only: an empty or
    // relative path would put the data wherever the program was started.
    plan.storagePath = NormalizeSpaces(boxes[sysdef::kStoragePath]);
    // Only an absolute path that fits its field exactly is accepted; whether the folder exists is
    // checked later by MakeFolders.
    if (plan.storagePath.isEmpty() || !QDir::isAbsolutePath(plan.storagePath) ||
        !StoresExactly(plan.storagePath, kStoragePathWidth))
        return Refuse(plan, Stage::Refused, SysDefFormatMessage(), sysdef::kStoragePath);
    plan.snapshotDir = QDir(plan.storagePath).filePath(QStringLiteral("KQ_SXDA"));
    // The data directory is the database folder directly under the storage path, joined with the
    // native separator.
    plan.dataDir = plan.storagePath + QDir::separator() + database;

    // From here on a refusal is RefusedAfterFolders: the cutoff, database and path are already
    // valid, so SaveUnchecked still makes the folders before reporting it.
    const std::optional<std::int16_t> restDays = TypedRestDays(boxes[sysdef::kRestDays]);
    if (!restDays)
        return Refuse(plan, Stage::RefusedAfterFolders, SysDefWeekdayMessage(), sysdef::kRestDays);

    // Example: 8:00, 12:00, 14:00, 18:00 passes; 12:00 followed by 11:00 is refused at the later
    // box; equal neighbours pass.
    std::array<int, 4> times{};
    for (int k = 0; k < 4; ++k) {
        const std::optional<int> t = ParseTimeOfDay(boxes[sysdef::kMorningOn + k]);
        if (!t)
            return Refuse(plan, Stage::RefusedAfterFolders, SysDefFormatMessage(), sysdef::kMorningOn + k);
        times[k] = *t;
    }
    for (int k = 1; k < 4; ++k) {
        if (times[k - 1] > times[k])
            return Refuse(plan, Stage::RefusedAfterFolders, SysDefTimesMessage(), sysdef::kMorningOn + k);
    }

    // The grace box's sign carries the camera setting: "10" is stored as 10 with the camera on and
    // -10 with it off; "2.5" rounds half-even to 2.
    const double sign = cameraOn ? 1.0 : -1.0;
    const QString &graceBox = boxes[sysdef::kGrace];
    const double grace = RoundHalfEven(LeadingNumber(graceBox) * sign);
    if (!IsTypedNumber(graceBox) || !(grace >= -32768.0 && grace <= 32767.0))
        return Refuse(plan, Stage::RefusedAfterFolders, SysDefFormatMessage(), sysdef::kGrace);
    std::array<std::int16_t, 2> numbers{};
    const std::array<int, 2> numberBoxes = {sysdef::kReaderPort, sysdef::kShutdown};
    for (size_t k = 0; k < numberBoxes.size(); ++k) {
        const QString &text = boxes[numberBoxes[k]];
        // Both checks must pass, so text that TypedInt16 alone might accept is still refused
        // unless it reads as a typed number.
        const std::optional<std::int16_t> v = TypedInt16(text);
        if (!IsTypedNumber(text) || !v)
            return Refuse(plan, Stage::RefusedAfterFolders, SysDefFormatMessage(), numberBoxes[k]);
        numbers[k] = *v;
    }

    SysParamRecord &f = plan.fields;
    // Each text field is stored with its blanks stripped, as StripSpaces gives it.
    f.userName = StripSpaces(boxes[sysdef::kUserName]);
    f.databaseName = database;
    f.storagePath = plan.storagePath;
    f.workPassword = StripSpaces(boxes[sysdef::kPassword]);
    f.morningOn = StripSpaces(boxes[sysdef::kMorningOn]);
    f.morningOff = StripSpaces(boxes[sysdef::kMorningOff]);
    f.afternoonOn = StripSpaces(boxes[sysdef::kAfternoonOn]);
    f.afternoonOff = StripSpaces(boxes[sysdef::kAfternoonOff]);
    f.graceMinutes = static_cast<std::int16_t>(grace);
    // A grace of 0 cannot carry the camera-off sign, so that case gets its own flag.
    f.cameraOffAtZeroGrace = !cameraOn && f.graceMinutes == 0;
    f.cutoffDay = static_cast<std::int16_t>(RoundHalfEven(cutoff));
    f.restDays = *restDays;
    f.readerPort = numbers[0];
    f.shutdownMinutes = numbers[1];
    plan.stage = Stage::Ready;
    return plan;
}

namespace {

// Makes the last level of `dir` when it is missing; its parent must exist.
bool EnsureFolder(const QString &dir)
{
    // An existing path that is not a folder fails, and a missing parent makes mkdir fail.
    const QFileInfo info(dir);
    if (info.exists())
        return info.isDir();
    return QDir().mkdir(dir);
}

bool MakeFolders(const SysDefPlan &plan)
{
    // The storage path must already exist; no parent folders are made.
    if (!QFileInfo(plan.storagePath).isDir())
        return false;
    // The snapshot folder and its empty marker are made only when the folder is missing; an
    // existing folder is used as it is.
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

SysDefSaveOutcome Failed(const QString &message, int box, bool enableDatabaseBox = false)
{
    SysDefSaveOutcome out;
    out.message = message;
    out.faultBox = box;
    out.enableDatabaseBox = enableDatabaseBox;
    return out;
}

// The whole save, naming the box at fault whether or not it can be typed into.
SysDefSaveOutcome SaveUnchecked(Session &session, const SysDefBoxes &boxes, bool cameraOn,
                                const QString &noticeBoxText);

} // namespace

bool SysDefBoxLocked(int box, bool defined)
{
    if (box == sysdef::kUserSerial || (box >= sysdef::kFirstCoefficient && box <= sysdef::kLastCoefficient))
        return true;
    const bool identity =
        box == sysdef::kUserName || box == sysdef::kDatabaseName || box == sysdef::kStoragePath;
    return identity && defined;
}

SysDefSaveOutcome SaveSystemDefinition(Session &session, const SysDefBoxes &boxes, bool cameraOn,
                                       const QString &noticeBoxText)
{
    // Decided before the save can change the session.
    const bool defined = SysDefFormFor(session).defined;
    // Also taken before the save, for the message below.
    const QString storedPath = NormalizeSpaces(session.sysParam.storagePath);
    SysDefSaveOutcome out = SaveUnchecked(session, boxes, cameraOn, noticeBoxText);
    const int box = out.faultBox;
    // The outcome goes back unchanged when it succeeded, names no box, names a box that can be
    // typed into, or names the database box with retyping allowed.
    if (out.ok || box < 0 || box >= kSysDefBoxCount || !SysDefBoxLocked(box, defined) ||
        (box == sysdef::kDatabaseName && out.enableDatabaseBox))
        return out;
    // The box at fault cannot be typed into: the cursor stays where it is,
    // and a stored storage path that names no folder here says what to do.
    out.faultBox = -1;
    // The hint is added only for the storage path box, and only when the stored path is not a
    // folder on this machine.
    if (box == sysdef::kStoragePath && !QFileInfo(storedPath).isDir())
        out.message += QStringLiteral("\n\n已定义的存储路径 %1 在这台电脑上不存在，这里不能修改。"
                                      "如果数据文件是从原来的电脑复制过来的，请退出程序后重新启动，"
                                      "在提示时选择数据文件所在的文件夹（也可以用 kqctl adopt）。")
                           .arg(storedPath);
    return out;
}

namespace {

SysDefSaveOutcome SaveUnchecked(Session &session, const SysDefBoxes &boxes, bool cameraOn,
                                const QString &noticeBoxText)
{
    const SysDefPlan plan = PlanSysDefSave(boxes, cameraOn);
    // A Refused plan touches nothing on disk or in the session.
    if (plan.stage == SysDefPlan::Stage::Refused)
        return Failed(plan.message, plan.faultBox, plan.enableDatabaseBox);

    // Whatever goes wrong with the folders and the data files lies in the
    // storage path.
    const int pathBox = sysdef::kStoragePath;
    if (!MakeFolders(plan))
        return Failed(SysDefFormatMessage(), pathBox);
    // The session follows the new data directory even when the plan is then refused for a later
    // box.
    session.dataDir = plan.dataDir;
    if (plan.stage == SysDefPlan::Stage::RefusedAfterFolders)
        return Failed(plan.message, plan.faultBox);

    // Nothing is saved beside another writer of the data, or onto a damaged
    // register the save would open and so seem to accept.
    Result<std::unique_ptr<reg::Register>> held =
        reg::Register::Hold(plan.dataDir, journal::ThisProcess(QStringLiteral("系统定义")));
    // Lock and mend failures name no box; the message alone says what went wrong.
    if (!held)
        return Failed(held.error(), -1);
    if (Status s = reg::OpenOfferingMend(plan.dataDir, session.prompter.get(),
                                         [&plan] { return reg::PrepareDataForWriting(plan.dataDir); });
        !s)
        return Failed(s.error(), -1);

    // The data files, created empty where missing (a second save keeps
    // them), and the notice come first; SYS_KQ.DAT last, so that a save the
    // disk refuses half way never leaves a defined system without its files.
    AttendanceRecord header;
    {
        StaffFile staff(plan.dataDir);
        AttendanceFile attendance(plan.dataDir);
        RemarksFile remarks(plan.dataDir);
        // The files are opened in this block, so they are closed before the journal and the
        // parameter file are written.
        if (!staff.Open() || !attendance.Open() || !remarks.Open())
            return Failed(SysDefFormatMessage(), pathBox);
        header = attendance.Read(1);
    }
    const QString notice = NormalizeSpaces(noticeBoxText);
    // The work password is journaled only as set, never as it is.
    journal::Change change;
    change.what = QStringLiteral("sysdef");
    // The password field is left out of both records; only whether its trimmed text changed is
    // journaled.
    QJsonObject before = RecordJson(kSysParamFields, session.sysParam, {"work_password"});
    before.insert(QStringLiteral("notice"), session.noticeText);
    QJsonObject after = RecordJson(kSysParamFields, plan.fields, {"work_password"});
    after.insert(QStringLiteral("notice"), notice);
    after.insert(QStringLiteral("work_password_changed"),
                 plan.fields.workPassword.trimmed() != session.sysParam.workPassword.trimmed());
    change.before = before;
    change.after = after;
    // Journaled first, so each later failure withdraws this entry by its sequence number.
    const Result<qint64> seq = (*held)->JournalChange(change);
    if (!seq)
        return Failed(QStringLiteral("系统定义未能保存：%1").arg(seq.error()), -1);
    if (Status s = WriteNotice(plan.dataDir, notice); !s) {
        (*held)->WithdrawChange(*seq);
        return Failed(QStringLiteral("面板告示未能保存，系统定义没有存档：%1").arg(s.error()), -1);
    }
    // The session's notice changes once the write succeeds, before the parameter save, which can
    // still fail after it.
    session.noticeText = notice;

    // Written under the program directory, then the session's parameters, presence flag and data
    // directory are taken from what was saved.
    Result<LoadedSysParams> saved = SaveSysParams(session.programDir, plan.fields);
    if (!saved) {
        (*held)->WithdrawChange(*seq);
        return Failed(QStringLiteral("系统定义未能保存：%1").arg(saved.error()), -1);
    }
    session.sysParam = saved->record;
    session.sysParamPresent = saved->present;
    session.dataDir = saved->dataDir;
    session.orgName = ShownOrgName(session);

    SysDefSaveOutcome out;
    out.ok = true;
    return out;
}

} // namespace

Status ResetClockInState(Session &session)
{
    // Refused without a data directory that exists as a folder.
    if (session.dataDir.isEmpty() || !QFileInfo(session.dataDir).isDir())
        return Status::failure(QStringLiteral("数据目录不存在，请先生效存档！"));
    // Opened for writing with an empty process description and no offer to mend.
    Result<std::unique_ptr<reg::Register>> opened = reg::Register::OpenForWriting(session.dataDir, {});
    if (!opened)
        return Status::failure(opened.code(), opened.error());
    AttendanceFile &attendance = (*opened)->Attendance();
    AttendanceRecord header = attendance.Read(1);
    // Only these two header fields change; the rest of record 1 is written back as it was read.
    header.SetStaffKey(QStringLiteral("0"));
    header.SetRecordDate(0.0);
    if (Status s = attendance.Write(1, header); !s)
        return s;
    // The session's notice becomes a single blank before it is written, so it holds that blank
    // even if the write fails.
    session.noticeText = QStringLiteral(" ");
    return WriteNotice(session.dataDir, session.noticeText);
}

} // namespace kq
