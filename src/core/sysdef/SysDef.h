#pragma once

#include "core/records/Result.h"
#include "core/records/SysParam.h"

#include <QString>

#include <array>

namespace kq {

struct Session;

// The system definition window's boxes Text1(0) to Text1(20), by index.
inline constexpr int kSysDefBoxCount = 21;
using SysDefBoxes = std::array<QString, kSysDefBoxCount>;

namespace sysdef {
inline constexpr int kUserName = 0;
inline constexpr int kUserSerial = 1;
inline constexpr int kDatabaseName = 2;
inline constexpr int kStoragePath = 3;
inline constexpr int kPassword = 4;
inline constexpr int kMorningOn = 5;
inline constexpr int kMorningOff = 6;
inline constexpr int kAfternoonOn = 7;
inline constexpr int kAfternoonOff = 8;
inline constexpr int kRestDays = 9;
inline constexpr int kCutoffDay = 10;
inline constexpr int kGrace = 11;
inline constexpr int kReaderPort = 12;
inline constexpr int kFirstCoefficient = 13;
inline constexpr int kLastCoefficient = 19;
inline constexpr int kShutdown = 20;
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
SysDefSaveOutcome SaveSystemDefinition(Session &session, const SysDefBoxes &boxes, bool cameraOn,
                                       const QString &noticeBoxText);

// The "T" reset: the attendance header's text becomes "0" and its date 0,
// and the notice a single space, so the clock-in terminal starts afresh.
Status ResetClockInState(Session &session);

} // namespace kq
