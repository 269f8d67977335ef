#pragma once

#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Rgb.h"
#include "core/records/Staff.h"
#include "core/staff/StaffIndex.h"
#include "core/terminal/CardReader.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

namespace kq {

struct Session;
namespace reg {
class Register;
}

// What the clock-in window shows; the window renders it after every call.
struct TerminalView final
{
    QString date; // Label6
    QString clock = QStringLiteral("00:00:00");
    Rgb clockColour{255, 255, 255};

    QString entry; // Text1
    bool entryVisible = true;
    bool entryFocus = false;

    // The line under the calendar: how to punch, or while stopped when the
    // next punch window opens.
    QString prompt;

    QString result; // Label4: echo and result texts
    Rgb resultColour{255, 255, 192};
    QString name; // Label2

    QString stateLabel; // Label8
    bool stateLabelVisible = true;

    bool marqueeVisible = false; // Label1(0); it shows the session's notice
    Rgb marqueeColour{255, 255, 255};

    bool blinkVisible = true; // Image1
    std::optional<Rgb> todayFore;

    MonthGrid grid;
    Board board{};
    int boardVersion = 0; // grows whenever the board is drawn anew
};

// What the window must do after a call.
enum class TerminalAction {
    None,
    Close,    // the window unloads and enables the main menu
    OpenGate, // the password gate opens for the absence processing
    NewDay,   // a kiosk terminal loaded the new day: the window lays out its grid
};

// The clock-in terminal: its punch windows, its day cycle and its state,
// kept in the session's gate caller (Terminal while running, then
// TerminalStopped, TerminalAsksGate and TerminalGatePassed). Time comes from
// the session's clock only.
class ClockInTerminal final
{
public:
    explicit ClockInTerminal(Session &session);
    ~ClockInTerminal();
    ClockInTerminal(const ClockInTerminal &) = delete;
    ClockInTerminal &operator=(const ClockInTerminal &) = delete;

    // The window's load, after it has shown itself.
    void Load();
    // The once-a-second cycle.
    TerminalAction Tick();
    // The text of the entry box changed.
    void EntryChanged(const QString &text);
    // Enter in the entry box.
    void EnterPressed();
    // The card pick-up, every 200 ms.
    void CardTick();
    // The marquee step, every 500 ms.
    void MarqueeStep();
    // A click on the background.
    TerminalAction Exit();
    // A terminal nobody attends is left only with the work password.
    bool ExitNeedsPassword() const { return m_kiosk; }
    // The exit once the work password was given for it: the absence
    // processing, when it is wanted, asks no second password.
    TerminalAction ExitWithPassword();

    const TerminalView &View() const { return m_view; }
    bool Accepting() const { return m_accepting; }
    const QString &PendingCardNumber() const { return m_reader.Pending(); }
    const DayPlace &Today() const { return m_today; }
    bool ReaderOpen() const;
    bool PromptPlayed() const { return m_promptPlayed; }
    bool CameraOpen() const { return m_cameraOpen; }
    // Holds the register (its lock and files) for the day's punches.
    bool HoldsRegister() const { return m_register != nullptr; }
    // Started straight into the window: the stop state ends when the next
    // punch window of the day opens, and midnight loads the new day.
    bool Kiosk() const { return m_kiosk; }

    static const QString kOvertimeText;
    static const QString kDateSetBackText;
    static const QString kTimeSetBackText;
    static const QString kStopText;
    static const QString kBadSetupText;
    static const QString kPunchPrompt;
    static const QString kDayOverPrompt;

private:
    double SecondsNow() const;
    std::int32_t WholeSecondsNow() const;
    void EnterStopState();
    void StopForSetup(const QString &notice);
    void OpenRegisterAndCheckClock(double now);
    // Who the journal names for this terminal's punches and absence marks.
    journal::Actor TerminalActor() const;
    void HandleEntry(const QString &entry);
    // What the stop state says, on the screen and in the diary.
    struct StopWords
    {
        QString prompt;
        QString note; // the answer to a number or a card
        QString diary;
    };
    StopWords WordsWhileStopped() const;
    // A number typed or a card held while stopped: a note and the beep.
    void RefuseWhileStopped(const QString &entry);
    void DrawBoard();
    void PlayIfPresent(const QString &fileName);
    void TakeSnapshot(const QString &staffNumber);
    void WriteLastClose(const QDateTime &at);
    bool KioskResumes() const;
    void ResumeFromStop();
    void StartNewDay();
    int AbsenceBitAtExit() const;
    void ProcessAbsences();
    void Shutdown();

    Session &m_session;
    TerminalView m_view;

    bool m_kiosk = false;
    // The load opened the files and found the clock sound: punches may be
    // taken whenever a punch window is open.
    bool m_readyForPunches = false;
    QString m_panelNotice;
    QDateTime m_lastTick;
    // The last key or card a stopped terminal answered.
    QDateTime m_quietSince;

    std::optional<Schedule> m_schedule;
    std::int32_t m_shutdownSecs = 0;
    DayPlace m_today;
    QDate m_todayDate;

    bool m_accepting = false;
    std::optional<PunchKind> m_kind;
    std::int32_t m_absenceBit = 0;
    // No absence question after a set-back clock or an unusable set-up.
    bool m_absenceBlocked = false;
    int m_lastRecordNo = 1;
    // The staff numbers of records 1 to m_lastRecordNo, for every punch.
    staff::StaffNumberIndex m_index;

    bool m_promptPlayed = false;
    bool m_cameraOn = false;
    bool m_cameraOpen = false;
    bool m_cameraTried = false;

    CardReader m_reader;
    // The register opened for the day's punches: its lock and files.
    std::unique_ptr<reg::Register> m_register;
    // The member the last punch was for, and their record as the punch left
    // it: what the board shows.
    StaffRecord m_shownMember;
    AttendanceRecord m_shownDays;
};

} // namespace kq
