/*
 * Drives ClockInTerminal through load, ticks, punches and exit, using a fake clock, prompter,
 * sound, shutdown, camera and serial link over a temporary data directory. The directory is seeded
 * with staff records 2, 3 and 4. Each test sets the clock with At, builds and loads a terminal
 * with Open from the shared Session, and advances it with TickAt. Results are read back from the
 * terminal's View, the session's menuState and noticeText, the fakes' counters, the journal file
 * and the attendance status word at today's position. The terminal's kq.terminal log lines are
 * caught by a Diary. KioskTerminal reuses the fixture for terminals opened in kiosk mode.
 */
#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Notice.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/shell/Gate.h"
#include "core/shell/Session.h"
#include "core/terminal/Terminal.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kq;

namespace {

const QDate kToday(2023, 3, 10); // a Friday: position 13 of attendance month 3 with cutoff 25
// Word and SetWord address this position of this month, so every status check below concerns
// kToday.
constexpr int kPos = 13;
constexpr int kMonth = 3;

// The terminal's diary (kq.terminal) while it lives.
class Diary final
{
public:
    // The previous handler is kept for the destructor to restore. g_lines is static, so only one
    // Diary should live at a time; copying is deleted because each copy would restore the handler
    // again.
    Diary() : m_previous(qInstallMessageHandler(&Diary::Take)) { g_lines = &lines; }
    ~Diary()
    {
        qInstallMessageHandler(m_previous);
        g_lines = nullptr;
    }
    Diary(const Diary &) = delete;
    Diary &operator=(const Diary &) = delete;
    QStringList lines;

private:
    static void Take(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (g_lines && context.category && qstrcmp(context.category, "kq.terminal") == 0)
            g_lines->append(message);
    }
    // Take is a plain function with no instance, so it reaches the list through this pointer. The
    // destructor nulls it, so later messages are ignored.
    static inline QStringList *g_lines = nullptr;
    QtMessageHandler m_previous;
};

class TerminalCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.programDir = program.path();
        session.dataDir = data.path();
        session.sysParam = test::TerminalParams();
        session.clock = &clock;
        session.prompter = &prompter;
        session.sound = &sound;
        session.shutdown = &shutdown;
        // Each time the terminal opens its reader it gets a new fake, which copies readerOpens at
        // that moment. The terminal owns the object, and link only borrows it.
        session.makeSerialLink = [this] {
            auto l = std::make_unique<test::FakeSerialLink>();
            l->opens = readerOpens;
            link = l.get();
            return std::unique_ptr<SerialLink>(std::move(l));
        };
        // Record 2 has key 1001, record 3 has a key with a space inside, and record 4 has the
        // six-digit key the card tests use. Record 1 is the header that SetHeader rewrites.
        test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张 三"));
        test::AddStaff(data.path(), 3, QStringLiteral("1 002"), QStringLiteral("李四"));
        test::AddStaff(data.path(), 4, QStringLiteral("100000"), QStringLiteral("王五"));
    }

    // Moves only the fake clock; the terminal sees the new time at its next Tick, punch or Exit.
    void At(int h, int m, int s = 0, QDate day = kToday) { clock.now = QDateTime(day, QTime(h, m, s)); }

    // The clock is set first so that Load sees that moment. The new terminal is built, the
    // assignment destroys the old one, and only then does Load run.
    ClockInTerminal &Open(int h, int m, int s = 0, QDate day = kToday)
    {
        At(h, m, s, day);
        terminal = std::make_unique<ClockInTerminal>(session);
        terminal->Load();
        return *terminal;
    }

    TerminalAction TickAt(int h, int m, int s = 0)
    {
        At(h, m, s);
        return terminal->Tick();
    }

    // Feeds the text as an edit and then presses Enter, the way the entry box delivers a keyboard
    // punch.
    void Type(const QString &text)
    {
        terminal->EntryChanged(text);
        terminal->EnterPressed();
    }

    // Reads the record back from disk on each call, so it sees exactly what the terminal wrote.
    std::int32_t Word(int recordNo) const
    {
        return test::ReadAttendance(data.path(), recordNo).StatusWord(kPos, kMonth);
    }

    void SetWord(int recordNo, std::int32_t word)
    {
        AttendanceRecord r = test::ReadAttendance(data.path(), recordNo);
        r.SetStatusWord(kPos, kMonth, word);
        test::WriteAttendance(data.path(), recordNo, r);
    }

    // The header's staff-key field holds the last close as seconds since midnight, and its record
    // date holds that day. This lets a test fake an earlier close.
    void SetHeader(const QString &text, QDate date)
    {
        AttendanceRecord h = test::ReadAttendance(data.path(), 1);
        h.SetStaffKey(text);
        h.SetRecordDate(DateToSerial(date));
        test::WriteAttendance(data.path(), 1, h);
    }

    // The files hold only a RIFF tag. Tests that expect WAV sounds call this; without it the files
    // are missing and punches stay silent.
    void MakeSounds()
    {
        for (const char *name : {"KQ-01.WAV", "KQ-02.WAV"})
            program.write(QString::fromLatin1(name), "RIFF");
    }

    QString ProgramFile(const char *name) const { return program.file(QString::fromLatin1(name)); }

    test::TempDir data;
    test::TempDir program;
    test::FakeClock clock;
    test::FakePrompter prompter;
    test::FakeSound sound;
    test::FakeShutdown shutdown;
    test::FakeCamera camera;
    test::FakeSerialLink *link = nullptr;
    // Read by makeSerialLink when the terminal opens its reader, so it must be set before Open.
    bool readerOpens = true;
    Session session;
    std::unique_ptr<ClockInTerminal> terminal;
};

} // namespace

TEST_F(TerminalCycle, AcceptsFromTheFirstTickInAPunchWindowUntilTheWindowsClose)
{
    // A reader port makes the terminal open a reader, so ReaderOpen can be followed into the stop
    // state.
    session.sysParam.readerPort = 1;
    ClockInTerminal &t = Open(7, 55);
    EXPECT_EQ(session.menuState, MenuState::Terminal);
    EXPECT_FALSE(t.Accepting());
    t.EntryChanged(QStringLiteral("1"));
    EXPECT_TRUE(t.View().entry.isEmpty()); // nothing typed survives before the first tick
    EXPECT_TRUE(t.ReaderOpen());

    // 7:55:01 lies in the morning arrival window 7:50–8:20, so the first tick starts accepting,
    // turns the clock green and plays the arrival MP3 once.
    EXPECT_EQ(TickAt(7, 55, 1), TerminalAction::None);
    EXPECT_TRUE(t.Accepting());
    EXPECT_EQ(t.View().clock, QStringLiteral("07:55:01"));
    EXPECT_EQ(t.View().clockColour, (Rgb{0, 255, 0}));
    EXPECT_TRUE(t.View().entryVisible);
    EXPECT_TRUE(t.View().entryFocus);
    EXPECT_FALSE(t.View().marqueeVisible);
    EXPECT_EQ(sound.opened, QStringList{ProgramFile("SBTS.MP3")});
    EXPECT_EQ(sound.mp3Plays, 1);

    TickAt(8, 0);
    // 8:20 is the last late second, 8:00 plus twice the 10-minute grace.
    TickAt(8, 20);
    EXPECT_TRUE(t.Accepting());
    EXPECT_EQ(t.View().stateLabel, QStringLiteral("[迟到状态]"));
    EXPECT_EQ(t.View().clockColour, (Rgb{255, 0, 0}));
    EXPECT_EQ(sound.mp3Plays, 1); // once while the window is open

    // One second past the window, the terminal stops, stops the MP3 and turns the clock yellow.
    TickAt(8, 20, 1);
    EXPECT_FALSE(t.Accepting());
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    // The keys and the reader still reach it, to be answered.
    EXPECT_TRUE(t.View().entryVisible);
    EXPECT_TRUE(t.ReaderOpen());
    EXPECT_TRUE(t.View().marqueeVisible);
    EXPECT_FALSE(t.View().stateLabelVisible);
    EXPECT_TRUE(t.View().stateLabel.isEmpty());
    EXPECT_EQ(t.View().clockColour, (Rgb{255, 255, 0}));
    EXPECT_EQ(sound.mp3Stops, 1);
    EXPECT_FALSE(t.PromptPlayed());

    // The stop state is never left, not even in the next punch window.
    TickAt(11, 55);
    EXPECT_FALSE(t.Accepting());
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    EXPECT_EQ(sound.mp3Plays, 1);
    // A number typed while stopped leaves the status word at 0.
    t.EntryChanged(QStringLiteral("1001"));
    t.EnterPressed();
    EXPECT_EQ(Word(2), 0);
}

TEST_F(TerminalCycle, OpenedBetweenPunchWindowsStopsAndWritesNoLastClose)
{
    // 10:00 lies between the morning late window and the departure window opening at 11:40.
    ClockInTerminal &t = Open(10, 0);
    // A missing notice file is created with three spaces and shows empty.
    EXPECT_EQ(data.read(QStringLiteral("KQ_GS.DAT")), QByteArray("\"   \"\r\n"));
    EXPECT_EQ(session.noticeText, QStringLiteral("  "));
    TickAt(10, 0, 1);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    EXPECT_TRUE(t.View().marqueeVisible);
    // Exit from a terminal that never accepted must leave the journal byte for byte as it was and
    // ask no question.
    const QByteArray before = data.read(QStringLiteral("KQ_JL.DAT"));
    EXPECT_EQ(t.Exit(), TerminalAction::Close);
    EXPECT_EQ(data.read(QStringLiteral("KQ_JL.DAT")), before);
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_FALSE(terminal->HoldsRegister());
}

TEST_F(TerminalCycle, TheNoticeIsDoubledAndScrolls)
{
    ASSERT_TRUE(WriteNotice(data.path(), QStringLiteral("今日通知")).ok());
    ClockInTerminal &t = Open(7, 55);
    EXPECT_EQ(session.noticeText, QStringLiteral("今日通知  今日通知"));
    // Each step moves the first character to the end, so two steps carry the leading two
    // characters behind the rest.
    t.MarqueeStep();
    t.MarqueeStep();
    EXPECT_EQ(session.noticeText, QStringLiteral("通知  今日通知今日"));
}

TEST_F(TerminalCycle, OvertimeAtLoadOpensNoFiles)
{
    session.sysParam.readerPort = 1;
    // 18:10:30 is past the day's end, 18:00 plus the 10-minute grace. The load therefore goes
    // straight to overtime: the overtime text doubled like a notice, a yellow marquee and no
    // register held.
    ClockInTerminal &t = Open(18, 10, 30);
    const QString text = ClockInTerminal::kOvertimeText;
    EXPECT_EQ(session.noticeText, text + QStringLiteral("  ") + text);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    EXPECT_TRUE(t.View().marqueeVisible);
    EXPECT_EQ(t.View().marqueeColour, (Rgb{250, 255, 0}));
    EXPECT_FALSE(terminal->HoldsRegister());
    // The reader answers a card with the day's end.
    EXPECT_TRUE(t.ReaderOpen());
    TickAt(18, 10, 31);
    EXPECT_FALSE(t.Accepting());

    // 18:10:00 is still the working day.
    ClockInTerminal &u = Open(18, 10, 0);
    EXPECT_EQ(session.menuState, MenuState::Terminal);
    At(18, 10, 0);
    u.Tick();
    EXPECT_TRUE(u.Accepting());
}

TEST_F(TerminalCycle, AClockSetBackSinceTheLastCloseStopsTheTerminal)
{
    struct Case
    {
        const char *text;
        QDate date;
        QTime opened;
        const QString *notice; // nullptr: none
    };
    const QString &timeText = ClockInTerminal::kTimeSetBackText;
    const QString &dateText = ClockInTerminal::kDateSetBackText;
    // The header's seconds are the last close; 29100 is 8 × 3600 + 5 × 60, that is 8:05. On the
    // same date, opening before that second counts as a set-back clock, and opening at or after it
    // does not. A fraction rounds half to even, so 29100.6 counts as 29101 and stops an 8:05
    // opening. An earlier header date never stops the terminal. A later date stops it with the
    // date text when the seconds are empty and with the time text otherwise.
    const Case cases[] = {
        {"29100", kToday, QTime(8, 0), &timeText},
        {"29100.6", kToday, QTime(8, 5), &timeText},
        {"29100.5", kToday, QTime(8, 5), nullptr}, // rounds to the even 29100
        {"29100", kToday, QTime(8, 5, 1), nullptr},
        {"29100", kToday.addDays(-1), QTime(8, 0), nullptr},
        {"0", QDate(1899, 12, 30), QTime(8, 0), nullptr}, // after the reset
        {"5", QDate(1899, 12, 30), QTime(8, 0), nullptr}, // after a compaction
        {"", kToday.addDays(1), QTime(8, 0), &dateText},
        {"40000", kToday.addDays(1), QTime(8, 0), &timeText},
    };
    for (const Case &c : cases) {
        SetHeader(QString::fromLatin1(c.text), c.date);
        // Cleared so that each case sees only what its own load and tick wrote.
        session.noticeText.clear();
        ClockInTerminal &t = Open(c.opened.hour(), c.opened.minute(), c.opened.second());
        At(c.opened.hour(), c.opened.minute(), c.opened.second());
        t.Tick();
        if (c.notice) {
            EXPECT_EQ(session.noticeText, *c.notice) << c.text;
            EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
            EXPECT_EQ(t.View().marqueeColour, (Rgb{250, 0, 0}));
            EXPECT_TRUE(t.View().marqueeVisible);
            EXPECT_FALSE(t.Accepting());
            // The entry box stays; a number is answered, not taken.
            EXPECT_TRUE(t.View().entryVisible);
            // While set back, a typed number gets the stopped note, its entry is cleared and
            // nothing is written.
            Type(QStringLiteral("1001"));
            EXPECT_EQ(t.View().result, QStringLiteral("已停止打卡"));
            EXPECT_TRUE(t.View().entry.isEmpty());
            EXPECT_EQ(Word(2), 0);
        } else {
            EXPECT_TRUE(t.Accepting()) << c.text;
        }
    }
}

TEST_F(TerminalCycle, LeavingAnActiveTerminalRecordsTheLastCloseTime)
{
    ClockInTerminal &t = Open(7, 55);
    TickAt(7, 55, 1);
    // No tick at 8:05: Exit records the clock's moment, not the last tick's.
    At(8, 5, 0);
    EXPECT_EQ(t.Exit(), TerminalAction::Close);
    const AttendanceRecord header = test::ReadAttendance(data.path(), 1);
    // 8:05 becomes 8 × 3600 + 5 × 60 = 29100; reopening at 8:00 (28800) the same day is then a
    // set-back clock.
    EXPECT_EQ(StripSpaces(header.StaffKey()), QStringLiteral("29100"));
    EXPECT_EQ(SerialToDate(header.RecordDate()), kToday);
    EXPECT_FALSE(terminal->HoldsRegister());

    // The clock put back to 8:00 the same day.
    Open(8, 0);
    EXPECT_EQ(session.noticeText, ClockInTerminal::kTimeSetBackText);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
}

TEST_F(TerminalCycle, ShutsDownAfterTheWorkingDayPlusTheDelay)
{
    struct Case
    {
        std::int16_t minutes;
        QTime notYet;
        QTime due; // invalid: never
    };
    // Shutdown is due at the day's end, 18:10, plus the delay: 30 minutes gives 18:40 and 1 minute
    // gives 18:11. A zero or negative delay never shuts down, even at 23:59:59.
    const Case cases[] = {
        {30, QTime(18, 39, 59), QTime(18, 40)},
        {1, QTime(18, 10, 59), QTime(18, 11)},
        {0, QTime(23, 59, 59), QTime()},
        {-1, QTime(23, 59, 59), QTime()},
    };
    for (const Case &c : cases) {
        shutdown.requests = 0;
        session.sysParam.shutdownMinutes = c.minutes;
        ClockInTerminal &t = Open(16, 0); // stops at its first tick
        TickAt(16, 0, 1);
        ASSERT_EQ(session.menuState, MenuState::TerminalStopped);
        At(c.notYet.hour(), c.notYet.minute(), c.notYet.second());
        EXPECT_EQ(t.Tick(), TerminalAction::None) << c.minutes;
        EXPECT_EQ(shutdown.requests, 0);
        if (c.due.isValid()) {
            At(c.due.hour(), c.due.minute(), c.due.second());
            // The due tick requests exactly one shutdown, closes the terminal and releases the
            // register.
            EXPECT_EQ(t.Tick(), TerminalAction::Close) << c.minutes;
            EXPECT_EQ(shutdown.requests, 1);
            EXPECT_FALSE(terminal->HoldsRegister());
        }
    }
    // Also from the overtime state of the load.
    shutdown.requests = 0;
    session.sysParam.shutdownMinutes = 30;
    // Loaded at 19:00 with a 30-minute delay, 18:40 has already passed, so the first tick closes
    // and shuts down.
    ClockInTerminal &t = Open(19, 0);
    EXPECT_EQ(TickAt(19, 0, 1), TerminalAction::Close);
    EXPECT_EQ(shutdown.requests, 1);
    (void)t;
}

TEST_F(TerminalCycle, PunchByKeyboard)
{
    MakeSounds();
    session.terminalName = QStringLiteral("东门");
    ClockInTerminal &t = Open(7, 55);
    TickAt(8, 5);
    // Partial digits are echoed in the result field in pale yellow before Enter.
    t.EntryChanged(QStringLiteral("10"));
    EXPECT_EQ(t.View().result, QStringLiteral("10"));
    EXPECT_EQ(t.View().resultColour, (Rgb{228, 228, 128}));
    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    // "OK!" comes once the punch is in the journal, which names the terminal.
    std::vector<journal::Line> journaled;
    (void)journal::Read(session.dataDir, [&journaled](const journal::Line &l) {
        journaled.push_back(l);
        return true;
    });
    ASSERT_EQ(journaled.size(), 1u);
    EXPECT_EQ(journaled[0].change.what, QStringLiteral("punch"));
    EXPECT_EQ(journaled[0].change.staff, QStringLiteral("1001"));
    EXPECT_EQ(journaled[0].change.after.toInt(), kMorningOn);
    EXPECT_EQ(journaled[0].who.place, QStringLiteral("打卡"));
    EXPECT_EQ(journaled[0].who.terminal, QStringLiteral("东门"));
    EXPECT_TRUE(t.View().entry.isEmpty());
    EXPECT_EQ(Word(2), kMorningOn);
    // The name is shown without the space stored in the record, followed by the board heading.
    EXPECT_EQ(t.View().name, QStringLiteral("张三\n\n当月出勤示意"));
    EXPECT_EQ(sound.played, QStringList{ProgramFile("KQ-02.WAV")});
    // gridDayCell is one-based and equals today's position 13, so the board index is 12.
    const int cell = session.gridDayCell - 1;
    EXPECT_EQ(cell, 12);
    EXPECT_TRUE(t.View().board[cell].coloured);
    EXPECT_EQ(t.View().board[cell].tooltip, QStringLiteral("上午下班空缺/下午空缺/"));
    const int version = t.View().boardVersion;

    // A number typed with a space inside matches "1 002".
    Type(QStringLiteral("10 02"));
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    EXPECT_EQ(Word(3), kMorningOn);
    EXPECT_EQ(t.View().name, QStringLiteral("李四\n\n当月出勤示意"));
    EXPECT_GT(t.View().boardVersion, version);

    // A duplicate leaves the board and the name of the member before.
    const int afterSecond = t.View().boardVersion;
    // A second morning arrival for 1001 changes neither the word nor the board or the name, but it
    // still plays a sound, the third so far.
    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral(" 重复登录！"));
    EXPECT_EQ(t.View().boardVersion, afterSecond);
    EXPECT_EQ(t.View().name, QStringLiteral("李四\n\n当月出勤示意"));
    EXPECT_EQ(sound.played.size(), 3);
    EXPECT_EQ(Word(2), kMorningOn);

    // Eleven characters: an error and nothing else.
    const QByteArray before = data.read(QStringLiteral("KQ_JL.DAT"));
    Type(QStringLiteral("10010000000"));
    EXPECT_EQ(t.View().result, QStringLiteral("Error!"));
    EXPECT_EQ(t.View().resultColour, (Rgb{228, 0, 0}));
    EXPECT_EQ(sound.played.size(), 3);

    // An unknown number: the error sound, the entry kept in red.
    Type(QStringLiteral("999"));
    EXPECT_EQ(t.View().entry, QStringLiteral("999"));
    EXPECT_EQ(t.View().result, QStringLiteral("999"));
    EXPECT_EQ(t.View().resultColour, (Rgb{228, 0, 0}));
    EXPECT_EQ(sound.played.last(), ProgramFile("KQ-01.WAV"));
    EXPECT_EQ(data.read(QStringLiteral("KQ_JL.DAT")), before);

    // A late arrival after an on-time one is recorded.
    TickAt(8, 15);
    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    EXPECT_EQ(Word(2), kMorningOn | kMorningLate);
}

// Between two ticks a window can turn or close: a punch is filed by its own
// moment. Ticks come once a second, so this is a second's difference on a
// real clock; a clock that jumps shows it plainly.
TEST_F(TerminalCycle, APunchIsFiledByItsOwnMomentNotByTheLastTick)
{
    ClockInTerminal &t = Open(7, 55);
    TickAt(8, 5);
    At(8, 15); // late now, and no tick has seen it yet
    Type(QStringLiteral("1001"));
    // Filed as late, although the last tick saw 8:05.
    EXPECT_EQ(Word(2), kMorningLate);

    At(9, 0); // the arrival window has closed since the last tick
    const QByteArray before = data.read(QStringLiteral("KQ_JL.DAT"));
    // Created after the 8:15 punch, so it captures only the stop and the refusal.
    Diary diary;
    Type(QStringLiteral("1 002"));
    EXPECT_EQ(data.read(QStringLiteral("KQ_JL.DAT")), before);
    // The punch itself stops the terminal, without waiting for a tick.
    EXPECT_FALSE(t.Accepting());
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    // Answered as a stopped terminal answers.
    EXPECT_EQ(t.View().result, QStringLiteral("已停止打卡"));
    EXPECT_EQ(
        diary.lines,
        (QStringList{QStringLiteral("stopped at 09:00:00"),
                     QStringLiteral("punch 1002 at 09:00:00: refused, the terminal is stopped; next punch "
                                    "window 11:40—12:10")}));
}

// The answer of a stopped terminal stands over the marquee a while.
TEST_F(TerminalCycle, TheMarqueeComesBackOnceNobodyTypes)
{
    ClockInTerminal &t = Open(10, 0);
    TickAt(10, 0, 1);
    EXPECT_TRUE(t.View().marqueeVisible);
    At(10, 0, 2);
    // Typing hides the marquee so that the digits can be seen.
    t.EntryChanged(QStringLiteral("10"));
    EXPECT_FALSE(t.View().marqueeVisible);
    TickAt(10, 0, 6);
    At(10, 0, 6);
    Type(QStringLiteral("1001"));
    // The note still stands at 10:00:10. At 10:00:11, five seconds after the number typed at
    // 10:00:06, the marquee returns and the note and entry are cleared.
    TickAt(10, 0, 10);
    EXPECT_FALSE(t.View().marqueeVisible);
    EXPECT_EQ(t.View().result, QStringLiteral("已停止打卡"));
    TickAt(10, 0, 11);
    EXPECT_TRUE(t.View().marqueeVisible);
    EXPECT_TRUE(t.View().result.isEmpty());
    EXPECT_TRUE(t.View().entry.isEmpty());
}

TEST_F(TerminalCycle, MissingSoundFilesAreSilent)
{
    // MakeSounds is not called, so the punch and the unknown number both stay silent and nothing
    // warns about the missing files.
    ClockInTerminal &t = Open(8, 0);
    TickAt(8, 0);
    Type(QStringLiteral("1001"));
    Type(QStringLiteral("999"));
    EXPECT_EQ(t.View().result, QStringLiteral("999"));
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_TRUE(prompter.warnings.isEmpty());
}

TEST_F(TerminalCycle, PunchByCard)
{
    session.sysParam.readerPort = 3;
    ClockInTerminal &t = Open(7, 55);
    ASSERT_NE(link, nullptr);
    // With no mapping in serialDevices, port 3 opens as COM3, and opening discards pending input
    // once.
    EXPECT_EQ(link->openedDevice, QStringLiteral("COM3"));
    EXPECT_EQ(link->discards, 1);
    TickAt(8, 0);

    link->Feed(QByteArray::fromHex("020A0000002710"));   // 10000: nobody
    link->Feed(QByteArray::fromHex("020A00000186A0FF")); // 100000 replaces it
    EXPECT_EQ(t.PendingCardNumber(), QStringLiteral("100000"));
    link->Feed(QByteArray::fromHex("020A0080000001")); // ignored
    EXPECT_EQ(t.PendingCardNumber(), QStringLiteral("100000"));
    // One discard at open plus one after each of the three frames gives four.
    EXPECT_EQ(link->discards, 4);
    // CardTick consumes the pending number and punches it as a typed number would.
    t.CardTick();
    EXPECT_TRUE(t.PendingCardNumber().isEmpty());
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    EXPECT_EQ(Word(4), kMorningOn);
    EXPECT_EQ(t.View().name, QStringLiteral("王五\n\n当月出勤示意"));

    // In the stop state a card is answered and not punched, then or later.
    TickAt(9, 0);
    ASSERT_FALSE(t.Accepting());
    EXPECT_TRUE(link->IsOpen());
    link->Feed(QByteArray::fromHex("02000000000000"));
    // A frame read while stopped is cleared without a punch and answered with the stopped note;
    // record 4 keeps its morning arrival.
    t.CardTick();
    EXPECT_TRUE(t.PendingCardNumber().isEmpty());
    EXPECT_EQ(t.View().result, QStringLiteral("已停止打卡"));
    EXPECT_EQ(Word(4), kMorningOn);
}

TEST_F(TerminalCycle, TheReaderIsMappedByTheInstallationAndFailsSilently)
{
    session.sysParam.readerPort = 1;
    // serialDevices maps the port number to a device path, which replaces the COM name.
    session.serialDevices.insert(1, QStringLiteral("/dev/ttyUSB0"));
    // The fake refuses to open; the terminal goes on without a reader, accepts punches and warns
    // nobody.
    readerOpens = false;
    ClockInTerminal &t = Open(7, 55);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->openedDevice, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_FALSE(t.ReaderOpen());
    TickAt(8, 0);
    EXPECT_TRUE(t.Accepting());
    EXPECT_TRUE(prompter.warnings.isEmpty());

    // Port 0 means no reader: the factory is never called, and link stays null.
    session.sysParam.readerPort = 0;
    link = nullptr;
    Open(7, 55);
    EXPECT_EQ(link, nullptr);
}

TEST_F(TerminalCycle, TodayCellAndPictureBlinkWhileNoPreviewIsOpen)
{
    ClockInTerminal &t = Open(7, 55);
    EXPECT_TRUE(t.View().blinkVisible);
    // Blinking flips at every tick. It is visible at load, hidden at the first tick with the today
    // cell in blue, and visible at the next with the cell in red.
    TickAt(7, 55, 1);
    EXPECT_FALSE(t.View().blinkVisible);
    EXPECT_EQ(t.View().todayFore, (Rgb{0, 0, 250}));
    TickAt(7, 55, 2);
    EXPECT_TRUE(t.View().blinkVisible);
    EXPECT_EQ(t.View().todayFore, (Rgb{250, 0, 0}));
}

TEST_F(TerminalCycle, CameraAttendance)
{
    session.sysParam.graceMinutes = 10;
    session.sysParam.storagePath = QStringLiteral("/srv/kq");
    session.camera = &camera;
    ClockInTerminal &t = Open(7, 55);
    EXPECT_FALSE(camera.open);
    TickAt(7, 55, 1);
    // The preview opens at the first accepting tick, not at load.
    EXPECT_TRUE(camera.open);
    EXPECT_TRUE(t.CameraOpen());
    const bool blink = t.View().blinkVisible;
    TickAt(7, 55, 2);
    // While the preview is open, blinking stops.
    EXPECT_EQ(t.View().blinkVisible, blink);

    Type(QStringLiteral("1001"));
    Type(QStringLiteral("1001")); // a duplicate takes a picture too
    TickAt(8, 15);
    Type(QStringLiteral("1 001"));
    Type(QStringLiteral("999")); // nobody: no picture
    // Pictures are named by staff key, the date without leading zeros and the kind's text. The
    // typed 1 001 is filed under 1001, and the 8:15 punch takes the late kind's name.
    const QString folder = QDir(SnapshotDirOf(session.sysParam)).path();
    EXPECT_EQ(camera.snapshots,
              (QStringList{QDir(folder).filePath(QStringLiteral("1001(2023-3-10-上午上班).BMP")),
                           QDir(folder).filePath(QStringLiteral("1001(2023-3-10-上午上班).BMP")),
                           QDir(folder).filePath(QStringLiteral("1001(2023-3-10-上午迟到).BMP"))}));

    ASSERT_TRUE(WriteNotice(data.path(), QStringLiteral("x")).ok());
    // At the stop the preview closes and the stop text replaces the notice, even a notice written
    // during the shift.
    TickAt(8, 20, 1);
    EXPECT_FALSE(camera.open);
    EXPECT_EQ(session.noticeText, ClockInTerminal::kStopText);

    // Left while the preview is open, the preview goes with the window.
    Open(7, 55);
    TickAt(7, 55, 1);
    ASSERT_TRUE(camera.open);
    EXPECT_EQ(terminal->Exit(), TerminalAction::Close);
    // Destroying the terminal after Exit is what closes the preview here.
    terminal.reset();
    EXPECT_FALSE(camera.open);
}

// A camera that cannot open costs neither the punch nor a second of waiting:
// it is asked once, the terminal goes on blinking and takes no pictures.
TEST_F(TerminalCycle, AFailingCameraDoesNotBlockThePunch)
{
    session.sysParam.graceMinutes = 10;
    camera.available = false;
    session.camera = &camera;
    ClockInTerminal &t = Open(7, 55);
    TickAt(7, 55, 1);
    TickAt(7, 55, 2);
    TickAt(7, 55, 3);
    // Three accepting ticks make one open attempt; the failure is not retried.
    EXPECT_EQ(camera.openCalls, 1);
    EXPECT_FALSE(t.CameraOpen());
    const bool blink = t.View().blinkVisible;
    TickAt(7, 55, 4);
    // Without an open preview, blinking goes on.
    EXPECT_NE(t.View().blinkVisible, blink);

    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    EXPECT_EQ(Word(2), kMorningOn);
    // The punch is recorded without a picture and without a warning.
    EXPECT_TRUE(camera.snapshots.isEmpty());
    EXPECT_TRUE(prompter.warnings.isEmpty());

    // Without an open preview the stop state keeps the panel notice.
    const QString notice = session.noticeText;
    TickAt(8, 20, 1);
    // With no preview to close, the stop keeps the notice that was on the panel.
    EXPECT_EQ(session.noticeText, notice);
}

// Snapshots whose camera reports a failure still leave the punch recorded.
TEST_F(TerminalCycle, ASnapshotThatFailsLeavesThePunchRecorded)
{
    session.sysParam.graceMinutes = 10;
    session.camera = &camera;
    ClockInTerminal &t = Open(8, 5);
    TickAt(8, 5, 1);
    ASSERT_TRUE(t.CameraOpen());
    camera.open = false; // the camera went away: TakeSnapshot now fails
    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    // One snapshot is attempted and its failure is swallowed.
    EXPECT_EQ(camera.snapshots.size(), 1);
    EXPECT_EQ(Word(2), kMorningOn);
    EXPECT_TRUE(prompter.warnings.isEmpty());
}

TEST_F(TerminalCycle, WithoutACameraCameraAttendanceActsAsOff)
{
    session.sysParam.graceMinutes = 10;
    ClockInTerminal &t = Open(7, 55);
    const QString notice = session.noticeText;
    TickAt(7, 55, 1);
    // No camera is in the session, so there is no preview and no blinking, and the stop leaves the
    // notice as it was.
    EXPECT_FALSE(t.CameraOpen());
    EXPECT_FALSE(t.View().blinkVisible);
    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral("OK!"));
    TickAt(8, 20, 1);
    EXPECT_EQ(session.noticeText, notice);
}

TEST_F(TerminalCycle, AnUnusableDefinitionTakesNoPunches)
{
    struct Case
    {
        const char16_t *morningOn;
        std::int16_t cutoff;
        int beeps;
    };
    // An empty morning arrival fails without a beep, and a cutoff day of 0 fails with one. Both
    // show the bad-setup notice and hold no register.
    const Case cases[] = {{u"", 25, 0}, {u"8:00", 0, 1}};
    for (const Case &c : cases) {
        prompter.beeps = 0;
        session.sysParam.morningOn = QString::fromUtf16(c.morningOn);
        session.sysParam.cutoffDay = c.cutoff;
        ClockInTerminal &t = Open(8, 0);
        EXPECT_EQ(session.noticeText, ClockInTerminal::kBadSetupText);
        EXPECT_EQ(prompter.beeps, c.beeps);
        EXPECT_FALSE(terminal->HoldsRegister());
        TickAt(8, 0, 1);
        EXPECT_FALSE(t.Accepting());
        // Even at 18:30, after the afternoon windows, leaving asks no absence question.
        At(18, 30);
        EXPECT_EQ(t.Exit(), TerminalAction::Close);
        EXPECT_TRUE(prompter.questions.isEmpty());
    }
}

TEST_F(TerminalCycle, UnopenableDataFilesAreReported)
{
    // A data directory that does not exist gives one warning at load, and the terminal never
    // accepts.
    session.dataDir = data.file(QStringLiteral("missing/dir"));
    ClockInTerminal &t = Open(8, 0);
    EXPECT_EQ(prompter.warnings.size(), 1);
    TickAt(8, 0, 1);
    EXPECT_FALSE(t.Accepting());
}

namespace {

struct AbsenceCase
{
    // The close time, and the absence bit that processing at that time must add.
    QTime closed;
    std::int32_t bit;
};

} // namespace

TEST_F(TerminalCycle, AbsenceProcessingMarksOnlyMembersWithoutAPunchInThatHalf)
{
    const AbsenceCase cases[] = {{QTime(12, 30), kMorningAbsent}, {QTime(18, 30), kAfternoonAbsent}};
    for (const AbsenceCase &c : cases) {
        // 1001 punched the morning arrival, 1 002 only the afternoon
        // arrival, 100000 nothing; record 5 is deleted, record 6 empty.
        SetWord(2, kMorningOn);
        SetWord(3, kAfternoonOn);
        SetWord(4, 0);
        test::AddStaff(data.path(), 5, QStringLiteral("***"), QStringLiteral("赵六"));
        test::AddStaff(data.path(), 6, QString(), QString());
        prompter.questions.clear();
        prompter.titles.clear();
        // One yes is queued for the absence question.
        prompter.answers = {true};

        ClockInTerminal &t = Open(c.closed.hour(), c.closed.minute());
        TickAt(c.closed.hour(), c.closed.minute(), 1);
        EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
        // Leaving after a half day's windows asks the question. A yes returns OpenGate and parks
        // the menu state until the gate is passed.
        EXPECT_EQ(t.Exit(), TerminalAction::OpenGate);
        EXPECT_EQ(prompter.questions, QStringList{QStringLiteral(" 是否执行缺勤自动处理？！")});
        EXPECT_EQ(prompter.titles, QStringList{QStringLiteral(" 登录结束 ")});
        EXPECT_EQ(session.menuState, MenuState::TerminalAsksGate);

        // The gate accepts the work password; the next tick processes.
        session.menuState = MenuStateAfterGate(GateRequestOf(session.menuState), session.menuState);
        // Processing runs on the tick after the gate; that tick closes the terminal and releases
        // the register.
        EXPECT_EQ(TickAt(c.closed.hour(), c.closed.minute(), 2), TerminalAction::Close);
        EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
        EXPECT_FALSE(terminal->HoldsRegister());

        const bool morning = c.bit == kMorningAbsent;
        // Only members without a punch in the processed half get its bit. 1001 is marked only in
        // the afternoon, 1 002 only in the morning, and 100000 in whichever half is processed.
        EXPECT_EQ(Word(2), morning ? kMorningOn : kMorningOn | kAfternoonAbsent);
        EXPECT_EQ(Word(3), morning ? kAfternoonOn | kMorningAbsent : kAfternoonOn);
        EXPECT_EQ(Word(4), c.bit);
        EXPECT_EQ(Word(5), 0);
        EXPECT_EQ(Word(6), 0);
        // Processing also stamps the month with its year.
        EXPECT_EQ(test::ReadAttendance(data.path(), 4).YearOf(kMonth), 2023);
    }
}

TEST_F(TerminalCycle, TheAbsenceQuestionComesOnlyAfterAHalfDaysPunchWindows)
{
    // Each moment is either inside a punch window or before its half day's last window has closed,
    // so leaving asks nothing.
    const QTime noQuestion[] = {QTime(10, 0), QTime(12, 10), QTime(13, 50), QTime(16, 0), QTime(18, 10)};
    for (const QTime &at : noQuestion) {
        ClockInTerminal &t = Open(at.hour(), at.minute());
        TickAt(at.hour(), at.minute());
        EXPECT_EQ(t.Exit(), TerminalAction::Close) << at.toString().toStdString();
    }
    EXPECT_TRUE(prompter.questions.isEmpty());

    // Answered no: nothing is written.
    SetHeader(QStringLiteral("0"), QDate(1899, 12, 30));
    const QByteArray before = data.read(QStringLiteral("KQ_JL.DAT"));
    ClockInTerminal &t = Open(12, 30);
    TickAt(12, 30);
    EXPECT_EQ(t.Exit(), TerminalAction::Close);
    EXPECT_EQ(prompter.questions.size(), 1);
    EXPECT_EQ(data.read(QStringLiteral("KQ_JL.DAT")), before);

    // Overtime at load is no set-back clock: the afternoon is offered.
    ClockInTerminal &late = Open(19, 0);
    prompter.answers = {true};
    EXPECT_EQ(late.Exit(), TerminalAction::OpenGate);

    // Not after a set-back clock.
    prompter.questions.clear();
    // 50000 seconds is 13:53:20, later than 12:30 (45000 seconds), so the 12:30 load is a set-back
    // clock and no question is asked.
    SetHeader(QStringLiteral("50000"), kToday);
    ClockInTerminal &back = Open(12, 30);
    EXPECT_EQ(back.Exit(), TerminalAction::Close);
    EXPECT_TRUE(prompter.questions.isEmpty());
}

// A staff editor stopped between its commit and its renames: the terminal
// finishes the switch before it looks anyone up, so the punch lands on the
// compacted register.
TEST_F(TerminalCycle, LoadCompletesAnInterruptedCompaction)
{
    test::TempDir fresh;
    test::AddStaff(fresh.path(), 2, QStringLiteral("2002"), QStringLiteral("赵六"));
    // The fresh register is copied to the temporary names and a marker is created, the state a
    // compaction leaves between its commit and its renames.
    ASSERT_TRUE(QFile::copy(StaffFile::PathIn(fresh.path()), reg::StaffTemporaryIn(data.path())));
    ASSERT_TRUE(QFile::copy(AttendanceFile::PathIn(fresh.path()), reg::AttendanceTemporaryIn(data.path())));
    QFile marker(reg::CompactionMarkerIn(data.path()));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    Open(7, 55);
    TickAt(8, 5);
    Type(QStringLiteral("2002"));
    EXPECT_EQ(Word(2), kMorningOn);
    // Load finished the switch: the marker and the temporary files are gone, and record 2 now
    // carries key 2002.
    EXPECT_FALSE(QFile::exists(reg::CompactionMarkerIn(data.path())));
    EXPECT_FALSE(QFile::exists(reg::StaffTemporaryIn(data.path())));
    EXPECT_EQ(StripSpaces(test::ReadAttendance(data.path(), 2).StaffKey()), QStringLiteral("2002"));
}

TEST_F(TerminalCycle, RecordsCarriedOverGetTheirYearsBeforeAPunch)
{
    // As the old program left it: no year stamps, this March's position 5
    // and an April that can only be last year's on 2023-3-10.
    AttendanceRecord old = test::ReadAttendance(data.path(), 2);
    old.SetStatusWord(5, kMonth, 85);
    old.SetStatusWord(7, 4, 86);
    test::WriteAttendance(data.path(), 2, old);
    // Captured to compare with the copy kept when the records are adopted.
    const QByteArray before = data.read(QStringLiteral("KQ_JL.DAT"));

    Open(7, 55);
    TickAt(7, 56);
    Type(QStringLiteral("1001"));

    const AttendanceRecord now = test::ReadAttendance(data.path(), 2);
    // March gets 2023, and April, which cannot be this year's on 2023-3-10, gets 2022. Existing
    // words are kept, and the punch sets bit 1, the morning arrival, at position 13.
    EXPECT_EQ(now.YearOf(kMonth), 2023);
    EXPECT_EQ(now.YearOf(4), 2022);
    EXPECT_EQ(now.StatusWord(5, kMonth), 85);
    EXPECT_EQ(now.StatusWord(kPos, kMonth), 1);
    EXPECT_EQ(data.read(QStringLiteral("KQ_JL.DAT.before-adoption")), before);
    // Records without data are left as the program made them.
    EXPECT_EQ(test::ReadAttendance(data.path(), 3).YearOf(kMonth), 0);
}

// Started straight into the window for a punch PC nobody attends.
class KioskTerminal : public TerminalCycle
{
protected:
    ClockInTerminal &OpenKiosk(int h, int m, int s = 0, QDate day = kToday)
    {
        // The load takes the flag over and clears the session's copy, so a later Open counts as
        // opened from the menu.
        session.terminalKiosk = true;
        ClockInTerminal &t = Open(h, m, s, day);
        EXPECT_TRUE(t.Kiosk());
        EXPECT_FALSE(session.terminalKiosk); // taken by this terminal alone
        return t;
    }

    TerminalAction TickOn(QDate day, int h, int m, int s = 0)
    {
        // Like TickAt, but on any day, for tests that cross midnight.
        At(h, m, s, day);
        return terminal->Tick();
    }
};

TEST_F(KioskTerminal, TheStopStateEndsWhenTheNextPunchWindowOpens)
{
    session.sysParam.readerPort = 1;
    ClockInTerminal &t = OpenKiosk(7, 55);
    TickAt(7, 55, 1);
    EXPECT_TRUE(t.Accepting());
    TickAt(8, 20, 1);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    TickAt(10, 0);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    Type(QStringLiteral("1001"));
    // 10:00 is between windows; a kiosk answers the punch with its own note rather than the menu
    // terminal's.
    EXPECT_EQ(t.View().result, QStringLiteral("现在不是打卡时间"));

    // At 11:55 the departure window is open, so the kiosk resumes: it accepts, keeps the reader
    // open, shows the punch prompt and plays the departure MP3, the second play.
    EXPECT_EQ(TickAt(11, 55), TerminalAction::None);
    EXPECT_EQ(session.menuState, MenuState::Terminal);
    EXPECT_TRUE(t.Accepting());
    EXPECT_TRUE(t.ReaderOpen());
    EXPECT_TRUE(t.View().entryVisible);
    EXPECT_FALSE(t.View().marqueeVisible);
    EXPECT_EQ(t.View().prompt, ClockInTerminal::kPunchPrompt);
    EXPECT_TRUE(t.View().result.isEmpty()); // the stop state's note is gone
    EXPECT_NE(t.View().clockColour, (Rgb{255, 255, 0}));
    EXPECT_EQ(sound.mp3Plays, 2); // the departure prompt of the new window
    Type(QStringLiteral("1001"));
    EXPECT_NE(Word(2), 0);

    // A terminal opened afterwards from the menu is not a kiosk.
    ClockInTerminal &menuOpened = Open(7, 55);
    EXPECT_FALSE(menuOpened.Kiosk());
}

TEST_F(KioskTerminal, ACameraStopTextGivesWayToTheNoticeOnResuming)
{
    ASSERT_TRUE(WriteNotice(data.path(), QStringLiteral("通知")).ok());
    session.sysParam.graceMinutes = 10;
    session.camera = &camera;
    ClockInTerminal &t = OpenKiosk(7, 55);
    TickAt(7, 55, 1);
    ASSERT_TRUE(t.CameraOpen());
    TickAt(8, 20, 1);
    EXPECT_EQ(session.noticeText, ClockInTerminal::kStopText);
    TickAt(11, 55);
    EXPECT_TRUE(t.Accepting());
    EXPECT_TRUE(t.CameraOpen());
    // On resuming, the preview stays open and the notice file's text comes back, doubled.
    EXPECT_EQ(session.noticeText, QStringLiteral("通知  通知"));
}

TEST_F(KioskTerminal, AClockSetBackKeepsItStopped)
{
    // 40000 seconds is 11:06:40, so an 8:00 opening (28800) the same day is a set-back clock. The
    // windows at 11:55 and 14:00 do not resume it.
    SetHeader(QStringLiteral("40000"), kToday);
    ClockInTerminal &t = OpenKiosk(8, 0);
    TickAt(8, 0, 1);
    EXPECT_EQ(session.noticeText, ClockInTerminal::kTimeSetBackText);
    TickAt(11, 55);
    TickAt(14, 0);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    EXPECT_FALSE(t.Accepting());
}

TEST_F(KioskTerminal, MidnightStartsTheNewDayAsAFreshLoad)
{
    const QDate tomorrow = kToday.addDays(1);
    ClockInTerminal &t = OpenKiosk(7, 55);
    TickAt(7, 55, 1);
    TickAt(18, 30);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    // The first tick on a new date returns NewDay and loads that day afresh, without the absence
    // question.
    EXPECT_EQ(TickOn(tomorrow, 0, 0, 0), TerminalAction::NewDay);
    EXPECT_EQ(t.View().date, QStringLiteral("2023-3-11"));
    EXPECT_EQ(session.menuState, MenuState::Terminal);
    EXPECT_TRUE(prompter.questions.isEmpty()); // asked only when someone leaves
    // The old day was closed at its last tick, as leaving would close it.
    const AttendanceRecord header = test::ReadAttendance(data.path(), 1);
    EXPECT_EQ(SerialToDate(header.RecordDate()), kToday);
    // The header keeps the old day's last tick: 18 × 3600 + 30 × 60 = 66600.
    EXPECT_EQ(LeadingNumber(header.StaffKey()), 18 * 3600 + 30 * 60);

    // The new day starts between windows, so it stops at its next tick and accepts again at
    // 7:55:01.
    TickOn(tomorrow, 0, 0, 1);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped); // between punch windows
    TickOn(tomorrow, 7, 55, 1);
    EXPECT_TRUE(t.Accepting());

    // Without the kiosk the day never turns.
    ClockInTerminal &menuOpened = Open(18, 30);
    // A menu-opened terminal ignores the date change and keeps the old day stopped.
    EXPECT_EQ(TickOn(tomorrow, 0, 0, 0), TerminalAction::None);
    EXPECT_EQ(menuOpened.View().date, QStringLiteral("2023-3-10"));
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
}

TEST_F(KioskTerminal, AClockPutBackToAnEarlierDayIsFoundAtTheNewDay)
{
    ClockInTerminal &t = OpenKiosk(7, 55);
    TickAt(7, 55, 1);
    // A date earlier than the old day also turns the day and is caught as a set-back date, so the
    // terminal stays stopped in the next window.
    EXPECT_EQ(TickOn(kToday.addDays(-1), 9, 0), TerminalAction::NewDay);
    EXPECT_EQ(session.noticeText, ClockInTerminal::kDateSetBackText);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    TickOn(kToday.addDays(-1), 11, 55);
    EXPECT_FALSE(t.Accepting());
}

TEST_F(TerminalCycle, NoAbsenceMarksOnAPublicHoliday)
{
    // The same afternoon as above, but the calendar gives the day off; a
    // make-up working day of the calendar is processed as any working day.
    const struct
    {
        const char *line;
        std::int32_t marked;
    } cases[] = {{"2023-03-10 off 假日\n", 0}, {"2023-03-10 work 补班\n", kAfternoonAbsent}};
    for (const auto &c : cases) {
        // The calendar file holds one line for kToday: off spares everyone, and work processes the
        // day as usual.
        data.write(QStringLiteral("KQ_JJR.TXT"), QByteArray(c.line));
        // Record 4 has no punch, so its word shows whether the afternoon was processed.
        SetWord(4, 0);
        prompter.answers = {true};
        ClockInTerminal &t = Open(18, 30);
        TickAt(18, 30, 1);
        EXPECT_EQ(t.Exit(), TerminalAction::OpenGate);
        session.menuState = MenuStateAfterGate(GateRequestOf(session.menuState), session.menuState);
        EXPECT_EQ(TickAt(18, 30, 2), TerminalAction::Close);
        EXPECT_EQ(Word(4), c.marked) << c.line;
    }
}

// Stopped, the terminal names the next punch window (or the day's end), and
// a number typed or a card held gets a note and the beep; nothing is filed.
TEST_F(TerminalCycle, TheStopStateSaysWhatItIsAndAnswersEveryPunch)
{
    struct Case
    {
        const char *label;
        bool kiosk;
        QTime opened;
        QTime now; // ticks at the opening, at 8:40 when that is between, and now
        const char16_t *prompt;
        const char16_t *note;
        const char16_t *diary;
    };
    const char16_t *kiosk = u"停止打卡　下次打卡时间 11:40—12:10";
    const char16_t *menu = u"停止打卡　11:40—12:10 打卡请重新进入“每日登录”";
    const char16_t *nextNoon = u"refused, the terminal is stopped; next punch window 11:40—12:10";
    const char16_t *over = u"refused, the day's punch windows are over";
    // Kiosk and menu terminals show different prompts and notes while windows remain in the day,
    // and share one prompt and one note once the windows are over.
    const Case cases[] = {
        {"kiosk after the morning", true, QTime(7, 55), QTime(8, 40), kiosk, u"现在不是打卡时间", nextNoon},
        {"kiosk opened between", true, QTime(10, 0), QTime(10, 0, 1), kiosk, u"现在不是打卡时间", nextNoon},
        {"menu after the morning", false, QTime(7, 55), QTime(8, 40), menu, u"已停止打卡", nextNoon},
        // From the menu the stop state lasts through the next window.
        {"menu in the next window", false, QTime(7, 55), QTime(11, 45), menu, u"已停止打卡", nextNoon},
        {"menu after the day", false, QTime(17, 45), QTime(18, 15), u"今日打卡已结束", u"今日打卡已结束",
         over},
        {"opened after the day", true, QTime(18, 30), QTime(18, 30, 1), u"今日打卡已结束", u"今日打卡已结束",
         over},
    };
    session.sysParam.readerPort = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        session.terminalKiosk = c.kiosk;
        ClockInTerminal &t = Open(c.opened.hour(), c.opened.minute(), c.opened.second());
        // The first tick comes one second after opening, as at load.
        TickAt(c.opened.hour(), c.opened.minute(), c.opened.second() + 1);
        // Without a tick at 8:40, a terminal opened at 7:55 would reach 11:45 without ever passing
        // a closed second.
        if (c.opened < QTime(8, 40) && QTime(8, 40) < c.now)
            TickAt(8, 40);
        TickAt(c.now.hour(), c.now.minute(), c.now.second());
        ASSERT_EQ(session.menuState, MenuState::TerminalStopped);
        EXPECT_EQ(t.View().prompt, QString::fromUtf16(c.prompt));

        // From here, each refused punch, typed or carded, adds one beep, and no sound file plays.
        const int beeps = prompter.beeps;
        Diary diary;
        // The digits are shown as they are typed.
        t.EntryChanged(QStringLiteral("1001"));
        EXPECT_EQ(t.View().result, QStringLiteral("1001"));
        t.EnterPressed();
        EXPECT_EQ(t.View().result, QString::fromUtf16(c.note));
        EXPECT_EQ(t.View().resultColour, (Rgb{228, 0, 0}));
        EXPECT_TRUE(t.View().entry.isEmpty());
        EXPECT_EQ(prompter.beeps, beeps + 1);

        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->IsOpen());
        link->Feed(QByteArray::fromHex("020A00000186A0")); // 100000
        t.CardTick();
        EXPECT_TRUE(t.PendingCardNumber().isEmpty());
        EXPECT_EQ(t.View().result, QString::fromUtf16(c.note));
        EXPECT_EQ(prompter.beeps, beeps + 2);

        // Both refusals are logged at the current clock time with the same reason.
        const QString at = clock.now.toString(QStringLiteral("hh:mm:ss"));
        EXPECT_EQ(
            diary.lines,
            (QStringList{QStringLiteral("punch 1001 at %1: %2").arg(at, QString::fromUtf16(c.diary)),
                         QStringLiteral("punch 100000 at %1: %2").arg(at, QString::fromUtf16(c.diary))}));
        EXPECT_EQ(Word(2), 0);
        EXPECT_EQ(Word(4), 0);
        EXPECT_TRUE(sound.played.isEmpty());
    }
}

TEST_F(TerminalCycle, AStopForAPersonSaysSoAndNamesNoWindow)
{
    SetHeader(QStringLiteral("40000"), kToday); // the clock was set back
    session.terminalKiosk = true;
    ClockInTerminal &t = Open(8, 0);
    TickAt(8, 0, 1);
    // A set-back stop shows its own prompt, which names no window.
    EXPECT_EQ(t.View().prompt, QStringLiteral("停止打卡，请与有关负责人联系"));
    Type(QStringLiteral("1001"));
    EXPECT_EQ(t.View().result, QStringLiteral("已停止打卡"));
    EXPECT_EQ(Word(2), 0);
}

TEST_F(TerminalCycle, TheNextWindowsPromptFollowsTheTime)
{
    ClockInTerminal &t = Open(7, 55);
    EXPECT_EQ(t.View().prompt, ClockInTerminal::kPunchPrompt);
    TickAt(8, 20, 1);
    // A menu terminal's prompt names the window after the one that just closed, and after 18:10:01
    // it shows the day-over prompt.
    EXPECT_EQ(t.View().prompt, QStringLiteral("停止打卡　11:40—12:10 打卡请重新进入“每日登录”"));
    TickAt(12, 10, 1);
    EXPECT_EQ(t.View().prompt, QStringLiteral("停止打卡　13:50—14:20 打卡请重新进入“每日登录”"));
    TickAt(18, 10, 1);
    EXPECT_EQ(t.View().prompt, ClockInTerminal::kDayOverPrompt);
}

TEST_F(KioskTerminal, LeavingWithThePasswordAsksNoSecondOne)
{
    ClockInTerminal &t = OpenKiosk(12, 30);
    TickAt(12, 30, 1);
    // Only a kiosk needs the password to leave.
    EXPECT_TRUE(t.ExitNeedsPassword());
    prompter.answers = {true};
    // With the password given, Exit asks the absence question once, processes at once and closes,
    // without passing the gate. 1001 and 100000 have no morning punch, so both are marked absent.
    EXPECT_EQ(t.ExitWithPassword(), TerminalAction::Close);
    EXPECT_EQ(prompter.questions, QStringList{QStringLiteral(" 是否执行缺勤自动处理？！")});
    EXPECT_EQ(Word(2), kMorningAbsent);
    EXPECT_EQ(Word(4), kMorningAbsent);

    // Opened from the menu, the terminal is left as before.
    EXPECT_FALSE(Open(12, 30).ExitNeedsPassword());
}
