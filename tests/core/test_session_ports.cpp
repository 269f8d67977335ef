/*
 * Tests that a Session built with no arguments holds ports that do nothing and leave the disk
 * untouched, that ports given to it are used and survive a move, and that handing it a null port
 * aborts at once. The fixture then runs a clock-in terminal whose camera, sound, reader and
 * power-off ports are these do-nothing ones, while the system definition turns camera attendance
 * and the reader on, and checks that punches are recorded and that the day closes on time.
 */
#include "core/ports/NoOp.h"
#include "core/records/DayStatus.h"
#include "core/shell/Session.h"
#include "core/terminal/Terminal.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace kq;

namespace {

// A session nobody gave any port reaches the outside world without harm.
TEST(SessionPorts, StartWithPortsThatDoNothing)
{
    test::TempDir dir;
    Session s;

    // The default prompter answers No even when Yes is the preset.
    EXPECT_FALSE(s.prompter->Ask(QStringLiteral("删除？"), QString(), Prompter::Default::Yes))
        << "nobody answered: nothing is done on a Yes nobody gave";
    EXPECT_TRUE(s.prompter->OpenFileName(QStringLiteral("t"), dir.path(), QStringLiteral("*")).isEmpty());
    EXPECT_TRUE(s.prompter->ExistingDirectory(QStringLiteral("t"), dir.path()).isEmpty());
    QString filter = QStringLiteral("unchanged");
    EXPECT_TRUE(s.prompter
                    ->SaveFileName(QStringLiteral("t"), dir.file(QStringLiteral("a.csv")),
                                   QStringLiteral("CSV (*.csv)"), &filter)
                    .isEmpty());
    s.prompter->Warn(QStringLiteral("只写进日志"));
    s.prompter->Beep();

    PrintDocument sheet;
    sheet.title = QStringLiteral("汇总");
    sheet.pages.resize(1);
    EXPECT_EQ(s.printTarget->Print(sheet), PrintTarget::Outcome::Failed)
        << "nothing was printed, so the caller must not report a print";

    // Settings written to the default store are not kept: the read falls back to the given default
    // "1".
    s.settings->SetValue(QStringLiteral("Tips"), QStringLiteral("Show"), QStringLiteral("0"));
    EXPECT_EQ(s.settings->Value(QStringLiteral("Tips"), QStringLiteral("Show"), QStringLiteral("1")),
              QStringLiteral("1"));

    EXPECT_FALSE(s.camera->OpenPreview());
    const QString picture = dir.file(QStringLiteral("1001(2023-3-10-上午上班).BMP"));
    EXPECT_FALSE(s.camera->TakeSnapshot(picture));
    EXPECT_FALSE(QFileInfo::exists(picture));
    s.camera->ClosePreview();

    s.sound->PlayWave(dir.file(QStringLiteral("KQ-01.WAV")));
    s.sound->OpenMp3(dir.file(QStringLiteral("KQ-03.MP3")));
    s.sound->PlayMp3();
    s.sound->StopMp3();
    s.shutdown->RequestPowerOff();

    // The default maker returns a link object that refuses to open, not a null pointer, which the
    // death test below shows is refused.
    const std::unique_ptr<SerialLink> link = s.makeSerialLink();
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->Open(QStringLiteral("/dev/ttyS0")));
    EXPECT_FALSE(link->IsOpen());

    // The clock is the system's: there is no harmless wrong time.
    const QDateTime before = QDateTime::currentDateTime();
    // Bracketing the port's reading between two system readings checks that it is the live time
    // without comparing exact values.
    const QDateTime now = s.clock->Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, QDateTime::currentDateTime());

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "a port that does nothing leaves nothing on the disk";
}

TEST(SessionPorts, TakeThePortsGiven)
{
    test::FakePrompter prompter;
    test::FakeCamera camera;
    Session s;
    s.prompter = &prompter;
    s.camera = &camera;
    s.prompter->Beep();
    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_EQ(s.camera.get(), &camera);
    // A session moved into another keeps its ports.
    Session moved = std::move(s);
    EXPECT_EQ(moved.prompter.get(), &prompter);
}

// A null port is a fault of the program's assembly: it stops at once, where
// the port was given, instead of in a window much later.
TEST(SessionPortsDeathTest, RefuseANullPort)
{
    // The threadsafe style re-runs the test binary for each death check instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char *port;
        std::function<void(Session &)> giveNull;
    };
    const Case cases[] = {
        {"clock", [](Session &s) { s.clock = static_cast<Clock *>(nullptr); }},
        {"prompter", [](Session &s) { s.prompter = static_cast<Prompter *>(nullptr); }},
        {"printTarget", [](Session &s) { s.printTarget = static_cast<PrintTarget *>(nullptr); }},
        {"settings", [](Session &s) { s.settings = static_cast<Settings *>(nullptr); }},
        {"sound", [](Session &s) { s.sound = static_cast<SoundPlayer *>(nullptr); }},
        {"shutdown", [](Session &s) { s.shutdown = static_cast<Shutdown *>(nullptr); }},
        {"camera", [](Session &s) { s.camera = static_cast<Camera *>(nullptr); }},
        {"makeSerialLink", [](Session &s) { s.makeSerialLink = SerialLinkMaker::Make(); }},
        {"a null serial link",
         [](Session &s) {
             // A maker that yields no link can only be caught when it is called, so the case calls
             // it inside the death check.
             s.makeSerialLink = [] { return std::unique_ptr<SerialLink>(); };
             (void)s.makeSerialLink();
         }},
    };
    for (const Case &c : cases) {
        Session s;
        // Each case must die with a message matching one of these words; the port name is streamed
        // for the failure report.
        EXPECT_DEATH(c.giveNull(s), "null|no line|empty") << c.port;
    }
}

// The terminal as a punch PC without camera, loudspeaker, card reader or
// power-off: camera attendance and the reader are on in the definition, and
// every punch still lands.
class TerminalWithNoOpPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.programDir = program.path();
        session.dataDir = data.path();
        session.sysParam = test::TerminalParams();
        // A positive grace period switches camera attendance on, as CameraOn() confirms below; the
        // second test sets it negative to turn it off.
        session.sysParam.graceMinutes = 10; // camera attendance on
        session.sysParam.readerPort = 1;
        session.sysParam.shutdownMinutes = 5;
        session.sysParam.storagePath = data.path();
        session.clock = &clock;
        session.prompter = &prompter;
        test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
        for (const char *name : {"KQ-01.WAV", "KQ-02.WAV"})
            program.write(QString::fromLatin1(name), "RIFF");
    }

    // Moves the fake clock to the given time today and lets the terminal handle one tick,
    // returning the action it asks of its window.
    TerminalAction TickAt(int h, int m, int s = 0)
    {
        clock.now = QDateTime(kToday, QTime(h, m, s));
        return terminal->Tick();
    }

    const QDate kToday{2023, 3, 10};
    test::TempDir data;
    test::TempDir program;
    test::FakeClock clock{QDateTime(QDate(2023, 3, 10), QTime(7, 55))};
    test::FakePrompter prompter;
    Session session;
    std::unique_ptr<ClockInTerminal> terminal;
};

TEST_F(TerminalWithNoOpPorts, PunchesLandAndTheDayEnds)
{
    ASSERT_TRUE(session.sysParam.CameraOn());
    terminal = std::make_unique<ClockInTerminal>(session);
    terminal->Load();
    // The reader port is on in the definition, yet the do-nothing serial link cannot open, so the
    // reader stays closed.
    EXPECT_FALSE(terminal->ReaderOpen());

    TickAt(7, 55, 1);
    EXPECT_TRUE(terminal->Accepting());
    EXPECT_FALSE(terminal->CameraOpen());
    // No preview: the date goes on blinking.
    const bool blink = terminal->View().blinkVisible;
    TickAt(7, 55, 2);
    // With no open preview, the blinking date flips on each tick, one second apart.
    EXPECT_NE(terminal->View().blinkVisible, blink);

    terminal->EntryChanged(QStringLiteral("1001"));
    terminal->EnterPressed();
    EXPECT_EQ(terminal->View().result, QStringLiteral("OK!"));
    terminal->EntryChanged(QStringLiteral("1001"));
    terminal->EnterPressed();
    EXPECT_EQ(terminal->View().result, QStringLiteral(" 重复登录！"));
    // The refused second punch leaves the morning clock-in status from the first one.
    EXPECT_EQ(test::ReadAttendance(data.path(), 2).StatusWord(13, 3), kMorningOn);
    EXPECT_TRUE(prompter.warnings.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SnapshotDirOf(session.sysParam))) << "no camera, no snapshot folder";

    // The stop state, then the power-off time: the terminal closes although
    // the computer stays on.
    EXPECT_EQ(TickAt(12, 30), TerminalAction::None);
    EXPECT_EQ(session.menuState, MenuState::TerminalStopped);
    EXPECT_EQ(TickAt(18, 14), TerminalAction::None);
    // 18:14 does not close and 18:15 does, so the power-off time takes effect at the minute
    // itself.
    EXPECT_EQ(TickAt(18, 15), TerminalAction::Close);
}

// Camera attendance off is the definition's choice: a working camera is
// given and never asked.
TEST_F(TerminalWithNoOpPorts, CameraAttendanceOffLeavesAGivenCameraAlone)
{
    test::FakeCamera camera;
    session.camera = &camera;
    // A negative grace period turns camera attendance off even though a working fake camera is
    // given.
    session.sysParam.graceMinutes = -10;
    ASSERT_FALSE(session.sysParam.CameraOn());
    terminal = std::make_unique<ClockInTerminal>(session);
    terminal->Load();
    TickAt(7, 55, 1);
    terminal->EntryChanged(QStringLiteral("1001"));
    terminal->EnterPressed();
    EXPECT_EQ(terminal->View().result, QStringLiteral("OK!"));
    // The fake camera counts opens and keeps snapshots, so zero of each shows the terminal never
    // used it.
    EXPECT_EQ(camera.openCalls, 0);
    EXPECT_TRUE(camera.snapshots.isEmpty());
}

} // namespace
