#include "core/terminal/Terminal.h"

#include "core/register/Register.h"
#include "core/shell/Installation.h"
#include "core/shell/ProgramDir.h"
#include "core/shell/Startup.h"

#include "core/log/Log.h"
#include "core/ports/Camera.h"
#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/ports/Shutdown.h"
#include "core/ports/SoundPlayer.h"
#include "core/records/DayStatus.h"
#include "core/records/Notice.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"

#include <QDir>
#include <QTime>

#include <utility>

namespace kq {

const QString ClockInTerminal::kOvertimeText =
    QStringLiteral("  现时已进入加班状态,请与有关负责人说明并备注!!  ");
const QString ClockInTerminal::kDateSetBackText = QStringLiteral("    现行系统日期状态已被非法改动！！   ");
const QString ClockInTerminal::kTimeSetBackText = QStringLiteral("    现行系统时间状态已被非法改动！！   ");
const QString ClockInTerminal::kStopText =
    QStringLiteral("    现时已进入停考状态, 未考勤者将由系统自动处理！   ");
const QString ClockInTerminal::kBadSetupText =
    QStringLiteral("    系统定义的考勤参数无效，请重新进行系统定义！   ");
const QString ClockInTerminal::kPunchPrompt = QStringLiteral("请输入工号后按回车，或刷卡登录");
const QString ClockInTerminal::kDayOverPrompt = QStringLiteral("今日打卡已结束");

namespace {
const Rgb kEchoColour{228, 228, 128};
const Rgb kErrorColour{228, 0, 0};
const Rgb kStopClockColour{255, 255, 0};
const Rgb kOvertimeColour{250, 255, 0};
const Rgb kAlarmColour{250, 0, 0};
// How long a stopped terminal's answer stays over the marquee.
constexpr qint64 kNoteSeconds = 5;
const QString kArrivalPrompt = QStringLiteral("SBTS.MP3");
const QString kDeparturePrompt = QStringLiteral("XBTS.MP3");
const QString kUnknownSound = QStringLiteral("KQ-01.WAV");
const QString kPunchSound = QStringLiteral("KQ-02.WAV");
} // namespace

ClockInTerminal::ClockInTerminal(Session &session)
    : m_session(session), m_kiosk(std::exchange(session.terminalKiosk, false)), m_reader(session)
{}

ClockInTerminal::~ClockInTerminal()
{
    // The preview belongs to the window and ends with it.
    if (m_cameraOpen)
        m_session.camera->ClosePreview();
}

double ClockInTerminal::SecondsNow() const
{
    return m_session.clock->Now().time().msecsSinceStartOfDay() / 1000.0;
}

std::int32_t ClockInTerminal::WholeSecondsNow() const
{
    return (m_session.clock->Now().time().msecsSinceStartOfDay() + 500) / 1000;
}

bool ClockInTerminal::ReaderOpen() const
{
    return m_reader.IsOpen();
}

void ClockInTerminal::Load()
{
    Session &s = m_session;
    const Result<QString> notice = LoadNotice(s.dataDir);
    s.noticeText = notice ? *notice : QString();

    s.menuState = MenuState::Terminal;
    m_todayDate = s.clock->Now().date();
    m_view.date = ShortDate(m_todayDate);

    s.noticeText = s.noticeText + QStringLiteral("  ") + s.noticeText;
    m_panelNotice = s.noticeText;
    m_readyForPunches = false;
    m_register.reset();

    const Result<Schedule> schedule = LoadSchedule(s.sysParam);
    m_shutdownSecs = static_cast<std::int32_t>(s.sysParam.shutdownMinutes) * 60;
    m_cameraOn = s.sysParam.CameraOn();
    m_cameraOpen = false;
    m_cameraTried = false;

    const int cutoff = s.sysParam.cutoffDay;
    // A calendar the terminal cannot read leaves the weekly rest days.
    (void)LoadHolidays(s);
    m_view.grid = BuildMonthGridFor(m_todayDate, cutoff, s.RestRule());
    if (m_view.grid.ok) {
        s.gridStartCell = m_view.grid.startCell;
        s.gridDayCell = m_view.grid.dayCell;
        m_today = PlaceOf(m_todayDate, cutoff);
    } else {
        s.prompter->Beep();
    }
    m_kind.reset();
    m_accepting = false;
    m_view.entry.clear();
    m_view.prompt = kPunchPrompt;

    // Without a schedule or an attendance month no punch could be filed
    // correctly; the terminal says so instead of taking punches.
    // The reader is opened whatever the day holds: even a stopped terminal
    // answers a card, so nobody walks away thinking it was taken.
    if (!schedule || !m_view.grid.ok) {
        StopForSetup(kBadSetupText);
        m_reader.Open();
        return;
    }
    m_schedule = *schedule;

    const double now = SecondsNow();
    if (now > m_schedule->DayOver()) {
        s.menuState = MenuState::TerminalStopped;
        m_view.marqueeVisible = true;
        m_view.marqueeColour = kOvertimeColour;
        m_view.prompt = WordsWhileStopped().prompt;
        s.noticeText = kOvertimeText + QStringLiteral("  ") + kOvertimeText;
        m_reader.Open();
        return;
    }

    OpenRegisterAndCheckClock(now);
    if (IsStopState(s.menuState))
        m_view.prompt = WordsWhileStopped().prompt;
    m_promptPlayed = false;
    m_reader.Open();
    m_readyForPunches = s.menuState == MenuState::Terminal;
}

void ClockInTerminal::StopForSetup(const QString &notice)
{
    m_absenceBlocked = true;
    m_session.menuState = MenuState::TerminalStopped;
    m_view.marqueeVisible = true;
    m_view.marqueeColour = kAlarmColour;
    m_view.prompt = WordsWhileStopped().prompt;
    if (!notice.isEmpty())
        m_session.noticeText = notice;
}

journal::Actor ClockInTerminal::TerminalActor() const
{
    journal::Actor actor = journal::ThisProcess(QStringLiteral("打卡"));
    actor.terminal = m_session.terminalName;
    return actor;
}

void ClockInTerminal::OpenRegisterAndCheckClock(double now)
{
    Session &s = m_session;
    // Through the register's door: an interrupted compaction dealt with, a
    // damaged register taking no punch, the header an interrupted staff add
    // left behind offered mended rather than stopping the terminal for the
    // day, and records carried over from the old program given their years
    // before the first punch can land in one of their months.
    Result<std::unique_ptr<reg::Register>> opened = reg::Register::OpenForWriting(
        s.dataDir, {m_todayDate, s.sysParam.cutoffDay, s.prompter.get(), {}, TerminalActor()});
    if (!opened) {
        s.prompter->Warn(opened.error());
        StopForSetup({});
        return;
    }
    m_register = std::move(*opened);
    m_lastRecordNo = m_register->Staff().LastRecordNo();
    m_index.Build(m_register->Staff(), m_lastRecordNo);

    const AttendanceRecord header = m_register->Attendance().Read(1);
    double lastCloseSecs = RoundHalfEven(LeadingNumber(header.StaffKey()));
    QDate lastCloseDate = SerialToDate(header.RecordDate());
    if (lastCloseDate < m_todayDate) {
        lastCloseSecs = 0;
        lastCloseDate = m_todayDate;
    }
    // A clock set back since the last close stops the terminal; the time
    // check follows the date check, so its notice wins when both hold.
    const auto setBack = [&](const QString &notice) {
        s.noticeText = notice;
        s.menuState = MenuState::TerminalStopped;
        m_view.marqueeVisible = true;
        m_view.marqueeColour = kAlarmColour;
        m_absenceBlocked = true;
    };
    if (lastCloseDate > m_todayDate)
        setBack(kDateSetBackText);
    if (lastCloseSecs > now)
        setBack(kTimeSetBackText);
}

TerminalAction ClockInTerminal::Tick()
{
    Session &s = m_session;
    const QDateTime nowAt = s.clock->Now();
    if (m_kiosk && (s.menuState == MenuState::Terminal || s.menuState == MenuState::TerminalStopped) &&
        nowAt.date() != m_todayDate) {
        StartNewDay();
        m_lastTick = nowAt;
        return TerminalAction::NewDay;
    }
    m_lastTick = nowAt;
    const QTime time = nowAt.time();
    m_view.clock = time.toString(QStringLiteral("hh:mm:ss")).right(8);
    if (!m_cameraOpen) {
        const bool wasVisible = m_view.blinkVisible;
        m_view.blinkVisible = !wasVisible;
        m_view.todayFore = wasVisible ? Rgb{0, 0, 250} : Rgb{250, 0, 0};
    }

    if (IsStopState(s.menuState)) {
        if (m_schedule && m_shutdownSecs > 0 &&
            SecondsNow() >= static_cast<double>(m_schedule->DayOver()) + m_shutdownSecs) {
            Shutdown();
            return TerminalAction::Close;
        }
        if (!KioskResumes()) {
            // The next window comes nearer, or a terminal from the menu
            // passes it by: the prompt follows the time.
            if (s.menuState == MenuState::TerminalStopped) {
                m_view.prompt = WordsWhileStopped().prompt;
                // A number or a note stands where the marquee runs; once
                // nobody has typed for a while the marquee comes back.
                if (!m_view.marqueeVisible && m_quietSince.isValid() &&
                    m_quietSince.secsTo(nowAt) >= kNoteSeconds) {
                    m_view.result.clear();
                    m_view.entry.clear();
                    m_view.marqueeVisible = true;
                }
            }
            return TerminalAction::None;
        }
        ResumeFromStop();
    }
    if (s.menuState == MenuState::TerminalGatePassed) {
        ProcessAbsences();
        return TerminalAction::Close;
    }
    if (!m_schedule) {
        EnterStopState();
        return TerminalAction::None;
    }

    m_kind = ClassifyNow(*m_schedule, WholeSecondsNow());
    if (!m_kind) {
        EnterStopState();
        return TerminalAction::None;
    }
    if (!m_accepting)
        qCInfo(kqTerminal).noquote() << QStringLiteral("taking punches from %1").arg(m_view.clock);
    m_accepting = true;
    m_view.prompt = kPunchPrompt;
    m_view.clockColour = m_kind->clockColour;
    m_view.stateLabel = m_kind->stateLabel;
    if (m_kind->prompt != Prompt::None && !m_promptPlayed) {
        const QString &file = m_kind->prompt == Prompt::Arrival ? kArrivalPrompt : kDeparturePrompt;
        s.sound->OpenMp3(FindResource(s, file));
        s.sound->PlayMp3();
        m_promptPlayed = true;
    }
    m_view.entryVisible = true;
    m_view.entryFocus = true;
    m_view.marqueeVisible = false;
    m_view.stateLabelVisible = true;
    // One attempt per window: a preview that cannot open is not retried
    // every second, and the punches go on without it.
    if (m_cameraOn && !m_cameraOpen && !m_cameraTried) {
        m_cameraTried = true;
        m_cameraOpen = s.camera->OpenPreview();
        if (!m_cameraOpen)
            qCWarning(kqTerminal) << "camera attendance is on but the preview could not open";
    }
    return TerminalAction::None;
}

void ClockInTerminal::EnterStopState()
{
    Session &s = m_session;
    if (s.menuState != MenuState::TerminalStopped)
        qCInfo(kqTerminal).noquote()
            << QStringLiteral("stopped at %1").arg(s.clock->Now().toString(QStringLiteral("hh:mm:ss")));
    s.menuState = MenuState::TerminalStopped;
    m_kind.reset();
    m_accepting = false;

    // The entry box stays where the keys go: a number typed now is shown
    // and answered, not swallowed. The reader stays open for the same reason.
    m_view.entryVisible = true;
    m_view.entryFocus = true;
    m_view.marqueeVisible = true;
    m_view.result.clear();
    m_view.entry.clear();
    m_view.clockColour = kStopClockColour;
    m_view.stateLabel.clear();
    m_view.stateLabelVisible = false;
    m_view.prompt = WordsWhileStopped().prompt;

    if (m_promptPlayed) {
        s.sound->StopMp3();
        m_promptPlayed = false;
    }
    if (m_cameraOn && m_cameraOpen) {
        m_cameraOpen = false;
        s.camera->ClosePreview();
        s.noticeText = kStopText;
    }
}

bool ClockInTerminal::KioskResumes() const
{
    // Never after a clock set back or an unusable set-up: those wait for a
    // person, as a terminal opened from the menu does.
    return m_kiosk && m_session.menuState == MenuState::TerminalStopped && m_readyForPunches &&
           !m_absenceBlocked && m_schedule && ClassifyNow(*m_schedule, WholeSecondsNow()).has_value();
}

void ClockInTerminal::ResumeFromStop()
{
    m_session.menuState = MenuState::Terminal;
    m_view.result.clear();
    // The stop text replaced the panel notice only while the preview was open.
    m_session.noticeText = m_panelNotice;
    m_view.marqueeColour = TerminalView{}.marqueeColour;
    m_promptPlayed = false;
    // The stop closed the preview on purpose; the next accepting tick opens
    // it again (once, as at the load).
    m_cameraTried = false;
    m_reader.Open();
}

void ClockInTerminal::StartNewDay()
{
    Session &s = m_session;
    // The old day ends as a close would end it, so a clock later put back
    // to it is still found by the new day's checks; a day stopped by a
    // set-back clock leaves the record as it was.
    if (m_readyForPunches && !m_absenceBlocked && m_lastTick.isValid() && m_lastTick.date() == m_todayDate)
        WriteLastClose(m_lastTick);
    m_reader.Close();
    if (m_promptPlayed)
        s.sound->StopMp3();
    m_promptPlayed = false;
    if (m_cameraOpen) {
        m_cameraOpen = false;
        s.camera->ClosePreview();
    }
    m_register.reset();
    BuildMonthDays(s);
    const int boardVersion = m_view.boardVersion;
    m_view = TerminalView{};
    m_view.boardVersion = boardVersion + 1;
    m_absenceBit = 0;
    m_absenceBlocked = false;
    m_schedule.reset();
    m_reader.Clear();
    Load();
}

void ClockInTerminal::EntryChanged(const QString &text)
{
    // Before the first tick nothing is decided yet; while the gate is open
    // for the absence processing nothing is to be typed here.
    if (!m_accepting && m_session.menuState != MenuState::TerminalStopped) {
        m_view.entry.clear();
        return;
    }
    m_view.entry = text;
    m_view.resultColour = kEchoColour;
    m_view.result = text;
    if (!m_accepting) {
        m_view.marqueeVisible = false;
        m_quietSince = m_session.clock->Now();
    }
}

void ClockInTerminal::EnterPressed()
{
    if (m_accepting)
        HandleEntry(m_view.entry);
    else if (m_session.menuState == MenuState::TerminalStopped)
        RefuseWhileStopped(m_view.entry);
}

void ClockInTerminal::CardTick()
{
    if (!m_reader.HasCard())
        return;
    if (m_accepting) {
        const QString card = m_reader.Take();
        EntryChanged(card);
        HandleEntry(m_view.entry);
    } else if (m_session.menuState == MenuState::TerminalStopped) {
        // Taken, so that it is not punched later when a kiosk terminal
        // takes punches again.
        RefuseWhileStopped(m_reader.Take());
    }
}

ClockInTerminal::StopWords ClockInTerminal::WordsWhileStopped() const
{
    StopWords words;
    // A clock set back or an unusable set-up waits for a person.
    if (m_absenceBlocked || !m_schedule) {
        words.prompt = QStringLiteral("停止打卡，请与有关负责人联系");
        words.note = QStringLiteral("已停止打卡");
        words.diary = QStringLiteral("refused, the terminal is stopped until someone sees to it");
        return words;
    }
    const std::optional<PunchSpan> next = NextPunchSpan(*m_schedule, WholeSecondsNow());
    if (!next) {
        words.prompt = kDayOverPrompt;
        words.note = kDayOverPrompt;
        words.diary = QStringLiteral("refused, the day's punch windows are over");
        return words;
    }
    const QString span = PunchSpanText(*next);
    words.diary = QStringLiteral("refused, the terminal is stopped; next punch window %1").arg(span);
    if (m_kiosk) {
        words.prompt = QStringLiteral("停止打卡　下次打卡时间 %1").arg(span);
        words.note = QStringLiteral("现在不是打卡时间");
    } else {
        // Opened from the menu, a stopped terminal stays stopped: the next
        // window needs it opened again.
        words.prompt = QStringLiteral("停止打卡　%1 打卡请重新进入“每日登录”").arg(span);
        words.note = QStringLiteral("已停止打卡");
    }
    return words;
}

void ClockInTerminal::RefuseWhileStopped(const QString &entry)
{
    Session &s = m_session;
    const QString number = StripSpaces(entry);
    m_view.entry.clear();
    if (number.isEmpty())
        return;
    m_view.resultColour = kErrorColour;
    if (number.size() > staff::kMaxPunchNumberLength) {
        m_view.result = QStringLiteral("Error!");
        m_view.marqueeVisible = false;
        m_quietSince = s.clock->Now();
        return;
    }
    const StopWords words = WordsWhileStopped();
    m_view.result = words.note;
    m_view.marqueeVisible = false;
    m_quietSince = s.clock->Now();
    s.prompter->Beep();
    qCInfo(kqTerminal).noquote() << QStringLiteral("punch %1 at %2: %3")
                                        .arg(number, s.clock->Now().toString(QStringLiteral("hh:mm:ss")),
                                             words.diary);
}

void ClockInTerminal::HandleEntry(const QString &entry)
{
    Session &s = m_session;
    const QString number = StripSpaces(entry);
    if (number.isEmpty())
        return;
    if (number.size() > staff::kMaxPunchNumberLength) {
        m_view.result = QStringLiteral("Error!");
        m_view.resultColour = kErrorColour;
        return;
    }
    if (!m_register || !m_kind || !m_schedule)
        return;
    // A punch is filed by its own moment, not by the last tick's: a window
    // may have turned (on time to late) or closed since.
    const std::int32_t at = WholeSecondsNow();
    const QString atText =
        QTime::fromMSecsSinceStartOfDay(at % 86400 * 1000).toString(QStringLiteral("hh:mm:ss"));
    m_kind = ClassifyNow(*m_schedule, at);
    if (!m_kind) {
        // Closed since the last tick: answered as the stop state answers.
        EnterStopState();
        RefuseWhileStopped(number);
        return;
    }

    // Files another program put in place of the ones opened at the load
    // (one that takes no lock) are opened afresh before anything is looked
    // up in them or written.
    if (Status current = m_register->EnsureCurrent(); !current) {
        m_view.result = QStringLiteral("Error!");
        m_view.resultColour = kErrorColour;
        s.prompter->Warn(QStringLiteral("考勤记录未能保存：%1").arg(current.error()));
        return;
    } else if (m_register->Reopened()) {
        m_lastRecordNo = m_register->Staff().LastRecordNo();
        m_index.Build(m_register->Staff(), m_lastRecordNo);
    }
    StaffFile &staffFile = m_register->Staff();
    Result<staff::PunchMember> member = staff::LookUpPunchMember(m_index, staffFile, number);
    if (!member && member.code() == ErrorCode(staff::LookupError::Unknown)) {
        // The register may have changed on the disk since the day was loaded.
        m_index.Build(staffFile, m_lastRecordNo);
        member = staff::LookUpPunchMember(m_index, staffFile, number);
    }
    if (!member) {
        qCInfo(kqTerminal).noquote() << QStringLiteral("punch %1 at %2: no such member").arg(number, atText);
        PlayIfPresent(kUnknownSound);
        m_view.resultColour = kErrorColour;
        return;
    }
    m_shownMember = m_register->Staff().Read(member->staffRecord);
    EntryChanged(QString());
    const QString staffNumber = StripSpaces(m_shownMember.staffNumber);
    const auto journaled = [&](int recordNo, const AttendanceRecord &record, std::int32_t before,
                               std::int32_t after) {
        return m_register->WriteJournaled(
            recordNo, record,
            journal::DayWordChange(QStringLiteral("punch"), staffNumber, m_today.month.year,
                                   m_today.month.index, m_today.position, m_todayDate, before, after));
    };
    const Result<PunchResult> punch = RecordPunch(m_register->Attendance(), m_shownDays,
                                                  member->attendanceRecord, m_today, *m_kind, journaled);
    if (!punch) {
        // The punch is not on the disk: the member must not walk away
        // believing it is.
        m_view.result = QStringLiteral("Error!");
        m_view.resultColour = kErrorColour;
        PlayIfPresent(kUnknownSound);
        s.prompter->Warn(QStringLiteral("考勤记录未能保存：%1").arg(punch.error()));
        qCWarning(kqTerminal).noquote()
            << QStringLiteral("punch %1 at %2: not saved: %3").arg(number, atText, punch.error());
        return;
    }
    // The terminal's diary: who punched when, and how it was taken.
    qCInfo(kqTerminal).noquote() << QStringLiteral("punch %1 at %2: %3 %4")
                                        .arg(number, atText, m_kind->text,
                                             *punch == PunchResult::Duplicate
                                                 ? QStringLiteral("already filed")
                                                 : QStringLiteral("filed"));
    if (*punch == PunchResult::Duplicate) {
        m_view.result = QStringLiteral(" 重复登录！");
    } else {
        m_view.result = QStringLiteral("OK!");
        DrawBoard();
    }
    PlayIfPresent(kPunchSound);
    if (m_cameraOpen)
        TakeSnapshot(number);
}

void ClockInTerminal::DrawBoard()
{
    const Session &s = m_session;
    m_view.name = StripSpaces(ShownName(m_shownMember, m_shownDays)) + QStringLiteral("\n\n当月出勤示意");
    m_view.board = BuildBoard(m_shownDays, m_view.grid, s.RestRule(), m_todayDate);
    ++m_view.boardVersion;
}

void ClockInTerminal::PlayIfPresent(const QString &fileName)
{
    const QString path = FindResource(m_session, fileName);
    if (FileExists(path))
        m_session.sound->PlayWave(path);
}

void ClockInTerminal::TakeSnapshot(const QString &staffNumber)
{
    const QString name =
        staffNumber + u'(' + ShortDate(m_todayDate) + u'-' + m_kind->text + QStringLiteral(").BMP");
    // The punch is already on the disk; a picture that cannot be taken is
    // only logged (by the camera), never put to the member.
    m_session.camera->TakeSnapshot(QDir(SnapshotDirOf(m_session.sysParam)).filePath(SafeFileName(name)));
}

void ClockInTerminal::MarqueeStep()
{
    QString &text = m_session.noticeText;
    if (text.size() < 2)
        return;
    // A character outside the basic plane moves as a whole.
    const qsizetype head = text.at(0).isHighSurrogate() ? 2 : 1;
    text = text.mid(head) + text.left(head);
}

TerminalAction ClockInTerminal::Exit()
{
    Session &s = m_session;
    m_reader.Close();
    if (m_promptPlayed) {
        s.sound->StopMp3();
        m_promptPlayed = false;
    }
    // Not in the stop state: the day's last close is written.
    if (s.menuState != MenuState::None && !IsStopState(s.menuState))
        WriteLastClose(s.clock->Now());
    m_register.reset();

    const int bit = AbsenceBitAtExit();
    if (bit != 0 && s.menuState != MenuState::None && s.menuState != MenuState::TerminalAsksGate) {
        m_absenceBit = bit;
        s.menuState = MenuState::TerminalStopped;
        if (s.prompter->Ask(QStringLiteral(" 是否执行缺勤自动处理？！"), QStringLiteral(" 登录结束 "))) {
            s.menuState = MenuState::TerminalAsksGate;
            return TerminalAction::OpenGate;
        }
    }
    return TerminalAction::Close;
}

TerminalAction ClockInTerminal::ExitWithPassword()
{
    const TerminalAction action = Exit();
    if (action != TerminalAction::OpenGate)
        return action;
    m_session.menuState = MenuStateAfterGate(GateRequestOf(m_session.menuState), m_session.menuState);
    ProcessAbsences();
    return TerminalAction::Close;
}

void ClockInTerminal::WriteLastClose(const QDateTime &at)
{
    // Only a terminal that took punches writes it, through the register it
    // opened for them.
    if (!m_register)
        return;
    AttendanceFile &file = m_register->Attendance();
    AttendanceRecord header = file.Read(1);
    header.SetStaffKey(SingleText(at.time().msecsSinceStartOfDay() / 1000.0));
    header.SetRecordDate(DateToSerial(at.date()));
    (void)file.Write(1, header);
}

int ClockInTerminal::AbsenceBitAtExit() const
{
    if (m_absenceBlocked || !m_schedule)
        return 0;
    const double t = SecondsNow();
    const Schedule &sc = *m_schedule;
    if (t > sc.afternoonOff + sc.grace)
        return kAfternoonAbsent;
    if (t > sc.morningOff + sc.grace && t < sc.afternoonOn - sc.grace)
        return kMorningAbsent;
    return 0;
}

void ClockInTerminal::ProcessAbsences()
{
    Session &s = m_session;
    Result<std::unique_ptr<reg::Register>> opened = reg::Register::OpenForWriting(
        s.dataDir, {m_todayDate, s.sysParam.cutoffDay, nullptr, {}, TerminalActor()});
    Status status = opened ? Status() : Status::failure(opened.code(), opened.error());
    int last = opened ? (*opened)->Staff().LastRecordNo() : 1;
    const int month = m_today.month.index;
    const int year = m_today.month.year;
    const int position = m_today.position;
    // Nobody is absent on a public holiday.
    const std::optional<HolidayEntry> holiday = s.RestRule().Holiday(m_todayDate);
    if (holiday && holiday->kind == HolidayKind::Off)
        last = 1;
    for (int r = 2; status && r <= last; ++r) {
        AttendanceFile &file = (*opened)->Attendance();
        AttendanceRecord rec = file.Read(r);
        const QString key = StripSpaces(rec.StaffKey());
        if (key.isEmpty() || key == kDeletedMark)
            continue;
        const DayStatus st = DecodeDayStatus(rec.StatusWordFor(position, month, year));
        const auto f = [&st](int k) { return st.Flag(k); };
        const bool morningEmpty = f(1) + f(2) + f(3) + f(4) == 0;
        const bool afternoonEmpty = f(5) + f(6) + f(7) + f(8) == 0;
        if (!((m_absenceBit == kMorningAbsent && morningEmpty) ||
              (m_absenceBit == kAfternoonAbsent && afternoonEmpty)))
            continue;
        status = file.PrepareMonthForWrite(rec, r, month, year);
        if (status) {
            const std::int32_t before = rec.StatusWord(position, month);
            rec.SetStatusWord(position, month, before | m_absenceBit);
            status = (*opened)->WriteJournaled(r, rec,
                                               journal::DayWordChange(QStringLiteral("absence"), key, year,
                                                                      month, position, m_todayDate, before,
                                                                      rec.StatusWord(position, month)));
        }
    }
    s.menuState = MenuState::TerminalStopped;
    if (!status)
        s.prompter->Warn(QStringLiteral("缺勤自动处理未能完成：%1").arg(status.error()));
}

void ClockInTerminal::Shutdown()
{
    Session &s = m_session;
    m_register.reset();
    if (m_cameraOpen) {
        m_cameraOpen = false;
        s.camera->ClosePreview();
    }
    s.shutdown->RequestPowerOff();
}

} // namespace kq
