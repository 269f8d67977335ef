#pragma once

#include "core/ports/NoOp.h"
#include "core/ports/NonNull.h"
#include "core/records/Attendance.h"
#include "core/records/Holidays.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/shell/Gate.h"

#include <QMap>
#include <QString>

#include <array>
#include <memory>

namespace kq {

// The state the running program shares between its windows, created once by
// main() and handed to every window.
struct Session final
{
    // The program's directory: SYS_KQ.DAT, the installation file, tips and
    // sounds live there.
    QString programDir;
    // The installed share folder, looked in for tips and sounds that the
    // program directory lacks; empty for none.
    QString shareDir;

    SysParamRecord sysParam;
    qint64 sysParamPresent = 0;
    QString dataDir;
    // The data directory's holiday calendar (empty without the file).
    std::shared_ptr<const HolidayCalendar> holidays = std::make_shared<HolidayCalendar>();

    std::array<int, 13> monthDays{};
    bool leapYear = false;

    // Values of the installation file beside the program.
    QString installationOrgName; // spaces dropped; empty when kq.ini names none
    // The organisation's name as shown: the installation's, else the name the
    // system definition stored (see ShownOrgName).
    QString orgName;
    QString userSerial;
    QMap<int, QString> serialDevices; // COM n -> device path
    QString cameraChoice;
    QString terminalName;    // kq.ini's name of this clock-in terminal
    QString backupFolder;    // kq.ini's second folder for backups; empty for none
    QString initialPassword; // offered by the first definition

    MenuState menuState = MenuState::None;
    // The program was started straight into the clock-in window for a punch
    // PC nobody attends; the terminal opened next takes it (and clears it),
    // so a terminal opened later from the menu behaves as usual.
    bool terminalKiosk = false;

    bool fullScreenMode = false;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool layoutScaled = false;

    QString noticeText;

    int gridStartCell = 0;
    int gridDayCell = 0;

    // The outside world, never null: main() puts in the program's own ports
    // once; until then, and wherever a test or a tool gives none, they do
    // nothing (the clock is the system's). Whether the terminal uses its
    // camera is the system definition's choice, not the port's presence.
    NonNull<Clock> clock{TheSystemClock()};
    NonNull<Prompter> prompter{NoPrompter()};
    NonNull<PrintTarget> printTarget{NoPrintTarget()};
    NonNull<Settings> settings{NoSettings()};
    NonNull<SoundPlayer> sound{NoSound()};
    NonNull<Shutdown> shutdown{NoShutdown()};
    NonNull<Camera> camera{NoCamera()};
    // Each window that reads cards owns its own serial link.
    SerialLinkMaker makeSerialLink;

    // Whether a day is a rest day, by the weekly rest days and the calendar.
    RestDayRule RestRule() const { return RestDayRule(sysParam.restDays, holidays); }
};

} // namespace kq
