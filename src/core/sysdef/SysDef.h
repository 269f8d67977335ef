#pragma once

#include "core/records/FieldCatalogue.h"
#include "core/records/Result.h"
#include "core/records/SysParam.h"

#include <QString>

#include <array>

namespace kq {

struct Session;

// The system definition window's boxes Text1(0) to Text1(20), by index.
inline constexpr int kSysDefBoxCount = 21;
using SysDefBoxes = std::array<QString, kSysDefBoxCount>;

// The boxes that edit a field of the parameter record are the catalogue's;
// the others show what the record does not keep.
namespace sysdef {
inline constexpr int kUserName = SysParamFieldNamed("user_name").box;
inline constexpr int kUserSerial = 1; // from the installation, never stored
inline constexpr int kDatabaseName = SysParamFieldNamed("database_name").box;
inline constexpr int kStoragePath = SysParamFieldNamed("storage_path").box;
inline constexpr int kPassword = SysParamFieldNamed("work_password").box;
inline constexpr int kMorningOn = SysParamFieldNamed("morning_on").box;
inline constexpr int kMorningOff = SysParamFieldNamed("morning_off").box;
inline constexpr int kAfternoonOn = SysParamFieldNamed("afternoon_on").box;
inline constexpr int kAfternoonOff = SysParamFieldNamed("afternoon_off").box;
inline constexpr int kRestDays = SysParamFieldNamed("rest_days").box;
inline constexpr int kCutoffDay = SysParamFieldNamed("cutoff_day").box;
inline constexpr int kGrace = SysParamFieldNamed("grace_minutes").box;
inline constexpr int kReaderPort = SysParamFieldNamed("reader_port").box;
// The assessment coefficients: shown, never editable, never stored.
inline constexpr int kFirstCoefficient = 13;
inline constexpr int kLastCoefficient = 19;
inline constexpr int kShutdown = SysParamFieldNamed("shutdown_minutes").box;

// The four times of the day follow each other, morning first.
static_assert(kMorningOff == kMorningOn + 1 && kAfternoonOn == kMorningOn + 2 &&
              kAfternoonOff == kMorningOn + 3);

// The caption the window shows before box `index` ("用户名称：").
QString BoxLabel(int index);
} // namespace sysdef

QString SysDefFormatMessage();   // " 必须正确填写规范格式！ "
QString SysDefCutoffMessage();   // "考勤截止日期错误!  "
QString SysDefDatabaseMessage(); // "必须正确填写数据库名称！"
QString SysDefWeekdayMessage();  // "必须正确填写星期几(0~6)！  "
QString SysDefTimesMessage();    // "考勤时间定义错误!  "

// What the window shows when it loads.
struct SysDefForm final
{
    SysDefBoxes boxes;
    bool cameraOn = true;
    bool defined = false; // name, database and path boxes locked
    QString notice;       // the stored panel notice (KQ_GS.DAT), not the running one
};
SysDefForm SysDefFormFor(const Session &session);

// The save decided from the boxes alone, before anything is touched.
struct SysDefPlan final
{
    enum class Stage {
        Refused,             // a check failed; nothing is made or written
        RefusedAfterFolders, // the folders are made (and DataDir moves), then the check fails
        Ready,               // folders, then the record, the data files and the notice
    };
    Stage stage = Stage::Refused;
    QString message;                // the failing check's message
    int faultBox = -1;              // the box the message is about
    bool enableDatabaseBox = false; // the database name was refused
    QString storagePath;            // P: must exist already
    QString snapshotDir;            // P/KQ_SXDA, with its empty SX.DAT
    QString dataDir;                // P/<database name>
    SysParamRecord fields;          // every settable field, when Ready
};
SysDefPlan PlanSysDefSave(const SysDefBoxes &boxes, bool cameraOn);

struct SysDefSaveOutcome final
{
    bool ok = false;
    QString message;
    int faultBox = -1; // the box to correct, -1 when none is to blame
    bool enableDatabaseBox = false;
};

// The whole save: the checks, the folders, SYS_KQ.DAT, the empty data files
// and the notice. The session takes the stored record, DataDir and the
// notice; a refused save leaves the record in the session as it was.
// The fault names a box only when the window lets the user type there.
SysDefSaveOutcome SaveSystemDefinition(Session &session, const SysDefBoxes &boxes, bool cameraOn,
                                       const QString &noticeBoxText);

// Whether the window keeps box `index` from being typed into: the user
// number and the coefficients always, the name, database and storage path
// once the system is defined (`SysDefForm::defined`).
bool SysDefBoxLocked(int box, bool defined);

// The "T" reset: the attendance header's text becomes "0" and its date 0,
// and the notice a single space, so the clock-in terminal starts afresh.
Status ResetClockInState(Session &session);

} // namespace kq
