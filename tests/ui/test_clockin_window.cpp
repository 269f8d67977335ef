// The clock-in window offscreen, with a fixed clock and the fake platform.
#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "support/WindowTestMain.h"
#include "ui/common/Twips.h"
#include "ui/terminal/ClockInArt.h"
#include "ui/terminal/ClockInWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <array>
#include <cmath>

using namespace kq;

namespace {

// Open sets the fake clock to this date, so every test sees the same board. Cell 0 shows the 26th
// of February 2023, and a February of 28 days puts 10 March at cell 12; the 28 cells 0 to 27 then
// end on 25 March.
const QDate kToday(2023, 3, 10); // position 13 of attendance month 3: cell 12

// Colours are read back from the widget's palette: the Window role for the background, and
// WindowText (in Fore) for the text.
QColor Back(const QWidget *w)
{
    return w->palette().color(QPalette::Window);
}

QColor Fore(const QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

} // namespace

// init gives each test fresh data and program directories, and each test opens one terminal window
// over m_menu. cleanup deletes that window and any other top-level window, such as a password gate
// still open.
class TestClockInWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void punchAtFivePastEight();
    void aDuplicateLeavesTheBoard();
    void theBoardNamesTheMemberWhole();
    void typingBeforeTheFirstTickLeavesNothing();
    void theStopStateSaysWhenTheNextWindowOpens();
    void aKioskIsLeftOnlyWithThePassword_data();
    void aKioskIsLeftOnlyWithThePassword();
    void escapeFromTheMenusTerminalIsNoWayOut();
    void leavingRecordsTheCloseAndEnablesTheMenu();
    void absenceProcessingThroughTheGate();
    void fullScreenScalesTheWindow();
    void theBackgroundIsPaintedForEachSize();
    void theShutdownAlsoEndsAnOpenGate();
    void anEmptyPasswordLeavesWithoutProcessing();

private:
    // The clock is set before the window is built, so the constructor already sees that time.
    // m_window lets tests tell when the window has deleted itself.
    ui::ClockInWindow *Open(QTime time)
    {
        m_clock.now = QDateTime(kToday, time);
        auto *w = new ui::ClockInWindow(m_session, &m_menu);
        m_window = w;
        w->show();
        return w;
    }
    // Looks children up by object name and gives null once the window is gone.
    template <typename T> T *Find(const char *name) const
    {
        return m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Types a staff number into the entry box Text1 and presses Return, as a punch made by hand.
    void Type(const QString &text)
    {
        auto *entry = Find<QLineEdit>("Text1");
        QTest::keyClicks(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
    }
    // Reads the attendance record back from disk rather than from the board, at today's position
    // 13 of month 3. Record 2 holds 1001 and record 3 holds 1002, as init adds them.
    std::int32_t Word(int recordNo) const
    {
        return test::ReadAttendance(m_data->path(), recordNo).StatusWord(13, 3);
    }

    // Held by pointer so init can replace them with new empty directories for each test.
    std::unique_ptr<test::TempDir> m_data;
    std::unique_ptr<test::TempDir> m_program;
    test::FakeClock m_clock;
    test::FakePrompter m_prompter;
    test::FakeSound m_sound;
    test::FakeShutdown m_shutdown;
    // The session points at the fakes above. They are members, so their addresses stay the same
    // across tests while init resets their contents.
    Session m_session;
    QWidget m_menu;
    // Turns null when the window deletes itself on leaving, which tests check with isNull and
    // QTRY_VERIFY.
    QPointer<ui::ClockInWindow> m_window;
};

// Rebuilds the state each test starts from: empty fakes, fresh directories, terminal parameters
// with a work password, the session marked as opened from the menu's terminal, two staff members,
// and an enabled menu that the window is expected to disable.
void TestClockInWindow::init()
{
    m_data = std::make_unique<test::TempDir>();
    m_program = std::make_unique<test::TempDir>();
    // Resetting the fakes drops the beeps, queued answers and recorded questions of the previous
    // test, which later tests compare exactly.
    m_prompter = {};
    m_sound = {};
    m_shutdown = {};
    m_session.programDir = m_program->path();
    m_session.dataDir = m_data->path();
    m_session.sysParam = test::TerminalParams();
    // The password the gate accepts in the kiosk and absence tests; "xyz" is wrong against it.
    m_session.sysParam.workPassword = QStringLiteral("abc");
    m_session.clock = &m_clock;
    m_session.prompter = &m_prompter;
    m_session.sound = &m_sound;
    m_session.shutdown = &m_shutdown;
    m_session.fullScreenMode = false;
    m_session.menuState = MenuState::Terminal;
    // Records 2 and 3 take the two members, while record 1 is read back as the header that the
    // terminal writes on leaving.
    test::AddStaff(m_data->path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    test::AddStaff(m_data->path(), 3, QStringLiteral("1002"), QStringLiteral("李四"));
    m_menu.setEnabled(true);
}

void TestClockInWindow::cleanup()
{
    // If the window is already gone, the QPointer is null and the delete does nothing. Every
    // remaining top-level window except the menu is then deleted, so no gate carries over to the
    // next test.
    delete m_window;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != &m_menu)
            delete w;
    }
}

// A punch at 08:05. Opening disables the menu, the board starts with cell 0 showing 26 and shows
// cells up to 27, and typing 1001 then Return writes kMorningOn into record 2 for today.
void TestClockInWindow::punchAtFivePastEight()
{
    ui::ClockInWindow *w = Open(QTime(8, 5));
    QVERIFY(!m_menu.isEnabled());
    QCOMPARE(w->objectName(), QStringLiteral("ZELK_02"));
    QCOMPARE(Find<QLabel>("Label6")->text(), QStringLiteral("2023-3-10"));
    QCOMPARE(Find<QLabel>("Label3_0")->text(), QStringLiteral("26"));
    QVERIFY(Find<QLabel>("Label3_27")->isVisible());
    QVERIFY(!Find<QLabel>("Label3_28")->isVisible());

    // CycleTick is the timer's step, called directly. The first call shows the time and the entry
    // box; the clock text is green at 08:05, whereas at 10:00 it is yellow.
    w->CycleTick();
    QCOMPARE(Find<QLabel>("Label5")->text(), QStringLiteral("08:05:00"));
    QCOMPARE(Fore(Find<QLabel>("Label5")), QColor(0, 255, 0));
    auto *entry = Find<QLineEdit>("Text1");
    QVERIFY(entry->isVisible());
    QTest::keyClicks(entry, QStringLiteral("10"));
    // The label echoes the entry while typing, before Return is pressed.
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("10"));
    QTest::keyClicks(entry, QStringLiteral("01"));
    QTest::keyClick(entry, Qt::Key_Return);

    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("OK!"));
    // A punch that is taken clears the entry for the next member.
    QVERIFY(entry->text().isEmpty());
    QCOMPARE(Word(2), kMorningOn);
    QCOMPARE(Find<QLabel>("Label2")->text(), QStringLiteral("张三\n\n当月出勤示意"));

    // Today: the morning arrival, nothing more yet.
    QLabel *today = Find<QLabel>("Label3_12");
    // Today's tooltip lists the parts still missing after the morning arrival.
    QCOMPARE(today->toolTip(), QStringLiteral("上午下班空缺/下午空缺/"));
    QCOMPARE(Back(today), QColor(90, 50, 0));
    // An empty working day, and an empty Saturday in its rest column.
    QCOMPARE(Back(Find<QLabel>("Label3_11")), QColor(120, 0, 0));
    QCOMPARE(Find<QLabel>("Label3_11")->toolTip(), QStringLiteral("全天空缺"));
    QCOMPARE(Fore(Find<QLabel>("Label3_11")), QColor(255, 255, 255));
    // Counting from 26 February at cell 0, cell 6 is 4 March, a Saturday, and cell 11 is 9 March,
    // a Thursday.
    QCOMPARE(Back(Find<QLabel>("Label3_6")), QColor(248, 128, 128));
    QCOMPARE(Fore(Find<QLabel>("Label3_6")), QColor(128, 250, 128));
    // Tomorrow has no status yet: it keeps the calendar's colours (the
    // second run of a Saturday), not those of missed punches.
    QCOMPARE(Back(Find<QLabel>("Label3_13")), QColor(250, 250, 150));
    // Cells 13 and 16 are 11 March, a Saturday, and 14 March, a Tuesday. Both lie after today and
    // carry no tooltip.
    QCOMPARE(Back(Find<QLabel>("Label3_16")), QColor(100, 250, 150));
    QVERIFY(Find<QLabel>("Label3_16")->toolTip().isEmpty());

    // Today's cell blinks over the board.
    w->CycleTick();
    // Two ticks in a row must give today's cell different text colours while its background stays,
    // so the blink alternates the foreground only.
    const QColor first = Fore(today);
    w->CycleTick();
    QVERIFY(Fore(today) != first);
    QCOMPARE(Back(today), QColor(90, 50, 0));
}

void TestClockInWindow::theBoardNamesTheMemberWhole()
{
    // The staff record holds the cut form, the attendance record the whole name.
    test::AddStaff(m_data->path(), 4, QStringLiteral("1003"), QStringLiteral("欧阳明华"));
    // Record 4 gets a whole name one character longer than the staff record's, so the board text
    // shows which record the name came from.
    AttendanceRecord r = test::ReadAttendance(m_data->path(), 4);
    r.SetWholeTexts(QStringLiteral("欧阳明华丽"), {});
    test::WriteAttendance(m_data->path(), 4, r);
    ui::ClockInWindow *w = Open(QTime(8, 5));
    w->CycleTick();
    Type(QStringLiteral("1003"));
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("OK!"));
    QCOMPARE(Find<QLabel>("Label2")->text(), QStringLiteral("欧阳明华丽\n\n当月出勤示意"));
}

// 1001 and 1002 each punch once; punching either again gives " 重复登录！", writes nothing more and
// leaves the board on 李四. Cell 11 keeps its empty-day colour although record 3 changed on disk, so
// a duplicate does not redraw the board.
void TestClockInWindow::aDuplicateLeavesTheBoard()
{
    ui::ClockInWindow *w = Open(QTime(8, 5));
    w->CycleTick();
    Type(QStringLiteral("1001"));
    Type(QStringLiteral("1002"));
    QCOMPARE(Find<QLabel>("Label2")->text(), QStringLiteral("李四\n\n当月出勤示意"));
    // A change on disk behind the board: a board drawn anew would show it.
    AttendanceRecord r = test::ReadAttendance(m_data->path(), 3);
    // Position 12 is board cell 11, 9 March.
    r.SetStatusWord(12, 3, 85);
    test::WriteAttendance(m_data->path(), 3, r);
    Type(QStringLiteral("1002"));
    Type(QStringLiteral("1001"));
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral(" 重复登录！"));
    QCOMPARE(Find<QLabel>("Label2")->text(), QStringLiteral("李四\n\n当月出勤示意"));
    QCOMPARE(Back(Find<QLabel>("Label3_11")), QColor(120, 0, 0));
    QCOMPARE(Word(2), kMorningOn);
    QCOMPARE(Word(3), kMorningOn);

    // Nobody of that number: the entry stays, shown in red.
    Type(QStringLiteral("77"));
    // For an unknown number, the entry keeps its text and the label shows it in red, unlike a
    // punch that is taken, which clears it.
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("77"));
    QCOMPARE(Fore(Find<QLabel>("Label4")), QColor(228, 0, 0));
    QCOMPARE(Find<QLineEdit>("Text1")->text(), QStringLiteral("77"));
}

// Before the first tick, Return only empties the entry and shows nothing, and neither record is
// written even after the tick follows.
void TestClockInWindow::typingBeforeTheFirstTickLeavesNothing()
{
    ui::ClockInWindow *w = Open(QTime(10, 0));
    auto *entry = Find<QLineEdit>("Text1");
    QTest::keyClicks(entry, QStringLiteral("1001"));
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(entry->text().isEmpty());
    QVERIFY(Find<QLabel>("Label4")->text().isEmpty());

    w->CycleTick();
    QVERIFY(Find<QLabel>("Label1_0")->isVisible());
    QCOMPARE(Fore(Find<QLabel>("Label5")), QColor(255, 255, 0));
    QVERIFY(!Find<QLabel>("Label8")->isVisible());
    QCOMPARE(Word(2), 0);
    QCOMPARE(Word(3), 0);
}

// As a kiosk at 08:40, the terminal is between punch windows and the prompt names the next one,
// 11:40 to 12:10. A number entered then is shown, answered with a red note and one beep, cleared,
// and not written.
void TestClockInWindow::theStopStateSaysWhenTheNextWindowOpens()
{
    m_session.terminalKiosk = true;
    ui::ClockInWindow *w = Open(QTime(8, 5));
    QCOMPARE(Find<QLabel>("Prompt")->text(), QStringLiteral("请输入工号后按回车，或刷卡登录"));
    w->CycleTick();
    // Changing only the fake clock's time moves the window to another period on its next tick,
    // without opening it again.
    m_clock.now.setTime(QTime(8, 40));
    w->CycleTick();
    auto *prompt = Find<QLabel>("Prompt");
    QVERIFY(prompt->isVisible());
    QCOMPARE(prompt->text(), QStringLiteral("停止打卡　下次打卡时间 11:40—12:10"));

    // A number typed now is shown, then answered with a note and the beep.
    auto *entry = Find<QLineEdit>("Text1");
    QVERIFY(entry->isVisible());
    QTest::keyClicks(entry, QStringLiteral("1001"));
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("1001"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("现在不是打卡时间"));
    QCOMPARE(Fore(Find<QLabel>("Label4")), QColor(228, 0, 0));
    QCOMPARE(m_prompter.beeps, 1);
    QVERIFY(entry->text().isEmpty());
    QCOMPARE(Word(2), 0);

    // The next window takes punches again, and says how.
    m_clock.now.setTime(QTime(11, 45));
    // 11:45 lies inside 11:40–12:10, so this tick restores the normal prompt and punches are taken
    // again.
    w->CycleTick();
    QCOMPARE(prompt->text(), QStringLiteral("请输入工号后按回车，或刷卡登录"));
    Type(QStringLiteral("1001"));
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("OK!"));
}

void TestClockInWindow::aKioskIsLeftOnlyWithThePassword_data()
{
    QTest::addColumn<int>("way"); // 0 the background ("结 束" lies on it), 1 Esc, 2 the desktop's close
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("escapeAtTheGate");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("beeps");
    // Three ways of leaving times four gate inputs gives twelve rows. Only the password leaves,
    // only the wrong password beeps (once), and an empty entry or Esc at the gate keeps the
    // terminal without a beep.
    const char *ways[] = {"background", "Esc", "close"};
    for (int way = 0; way < 3; ++way) {
        QTest::addRow("%s, wrong password", ways[way]) << way << QStringLiteral("xyz") << false << false << 1;
        QTest::addRow("%s, empty entry", ways[way]) << way << QString() << false << false << 0;
        QTest::addRow("%s, Esc at the gate", ways[way]) << way << QString() << true << false << 0;
        QTest::addRow("%s, the password", ways[way]) << way << QStringLiteral("abc") << false << true << 0;
    }
}

void TestClockInWindow::aKioskIsLeftOnlyWithThePassword()
{
    QFETCH(int, way);
    QFETCH(QString, typed);
    QFETCH(bool, escapeAtTheGate);
    QFETCH(bool, leaves);
    QFETCH(int, beeps);
    m_session.terminalKiosk = true;
    ui::ClockInWindow *w = Open(QTime(8, 5));
    w->CycleTick();
    switch (way) {
    case 0:
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        break;
    case 1:
        QTest::keyClick(Find<QLineEdit>("Text1"), Qt::Key_Escape);
        break;
    default:
        w->close();
        break;
    }
    // In a kiosk, none of the three ways closes the window. Each opens the password gate, a
    // separate top-level widget named ZELK_00, and disables the terminal while the menu stays
    // disabled too.
    QVERIFY(!m_window.isNull());
    QPointer<QWidget> gate;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"ZELK_00" && top->isVisible())
            gate = top;
    }
    QVERIFY(gate);
    QVERIFY(!w->isEnabled());
    QVERIFY(!m_menu.isEnabled());

    auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
    if (escapeAtTheGate) {
        QTest::keyClick(box, Qt::Key_Escape);
    } else {
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QCOMPARE(m_prompter.beeps, beeps);
    // The gate may be hidden or deleted only later, so this waits through the event loop for
    // either.
    QTRY_VERIFY(gate.isNull() || !gate->isVisible());
    if (leaves) {
        QTRY_VERIFY(m_window.isNull());
        QVERIFY(m_menu.isEnabled());
        // Leaving writes header record 1. Its staff key is compared after StripSpaces, so padding
        // in the stored field does not count.
        QCOMPARE(StripSpaces(test::ReadAttendance(m_data->path(), 1).StaffKey()), QStringLiteral("29100"));
        return;
    }
    // The terminal runs on as it was, and the menu under it stays shut.
    QVERIFY(!m_window.isNull());
    QVERIFY(w->isEnabled());
    QVERIFY(!m_menu.isEnabled());
    // While the terminal stays open, its lock file stays in the data directory; leaving removes
    // it, as a later test checks.
    QVERIFY(QFile::exists(QDir(m_data->path()).filePath(QStringLiteral("kq-data.lock"))));
    // After the gate closes, a tick and a punch show that the terminal still takes entries.
    w->CycleTick();
    Type(QStringLiteral("1001"));
    QCOMPARE(Find<QLabel>("Label4")->text(), QStringLiteral("OK!"));
    QCOMPARE(Word(2), kMorningOn);
}

// When opened from the menu rather than as a kiosk, Esc neither closes the window nor opens a
// gate. Posted deletions are flushed so that a deleteLater would show in the QPointer at once.
void TestClockInWindow::escapeFromTheMenusTerminalIsNoWayOut()
{
    ui::ClockInWindow *w = Open(QTime(8, 5));
    w->CycleTick();
    QTest::keyClick(Find<QLineEdit>("Text1"), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_window.isNull());
    QVERIFY(w->isEnabled());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(top->objectName() != u"ZELK_00" || !top->isVisible());
    // The background still leaves at once, without a password.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_menu.isEnabled());
}

// Leaving by the background writes header record 1 with key 29100 and today's date, re-enables the
// menu, and removes the lock file.
void TestClockInWindow::leavingRecordsTheCloseAndEnablesTheMenu()
{
    ui::ClockInWindow *w = Open(QTime(8, 5));
    w->CycleTick();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_menu.isEnabled());
    const AttendanceRecord header = test::ReadAttendance(m_data->path(), 1);
    QCOMPARE(StripSpaces(header.StaffKey()), QStringLiteral("29100"));
    QCOMPARE(SerialToDate(header.RecordDate()), kToday);
    // The terminal let go of the register: its lock file is gone with it.
    QVERIFY(!QFile::exists(QDir(m_data->path()).filePath(QStringLiteral("kq-data.lock"))));
}

void TestClockInWindow::absenceProcessingThroughTheGate()
{
    // At 12:30, leaving first asks whether to run absence processing. The queued yes opens the
    // gate instead of leaving.
    ui::ClockInWindow *w = Open(QTime(12, 30));
    w->CycleTick();
    m_prompter.answers = {true};
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(m_prompter.questions, QStringList{QStringLiteral(" 是否执行缺勤自动处理？！")});
    QVERIFY(!m_window.isNull());
    QWidget *gate = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"ZELK_00" && top->isVisible())
            gate = top;
    }
    QVERIFY(gate);
    QVERIFY(!w->isEnabled());
    auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
    QTest::keyClicks(box, QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return);
    // The password only marks the session as passed. The processing waits for the next tick, which
    // writes kMorningAbsent for both members who never punched and then closes the window.
    QCOMPARE(m_session.menuState, MenuState::TerminalGatePassed);

    w->CycleTick();
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_menu.isEnabled());
    QCOMPARE(Word(2), kMorningAbsent);
    QCOMPARE(Word(3), kMorningAbsent);
}

// In full-screen mode the window fills its screen, and children scale by the screen width over the
// design width Twips(10200). The test is skipped when the screen already has the design size,
// since nothing would then be scaled.
void TestClockInWindow::fullScreenScalesTheWindow()
{
    m_session.fullScreenMode = true;
    ui::ClockInWindow *w = Open(QTime(8, 5));
    const QSize screen = w->screen()->geometry().size();
    if (screen == w->size() && screen.width() == ui::Twips(10200))
        QSKIP("the screen has the window's design size");
    QCOMPARE(w->geometry(), QRect(QPoint(0, 0), screen));
    const double sx = double(screen.width()) / ui::Twips(10200);
    QCOMPARE(Find<QLabel>("Label5")->width(), int(std::lround(ui::Twips(1800) * sx)));
    QCOMPARE(Find<QLabel>("Label3_1")->x(), int(std::lround(ui::Twips(2010) * sx)));
    // The session records that the layout was scaled.
    QVERIFY(m_session.layoutScaled);
}

// The top 30-pixel and bottom 20-pixel strips of the grabbed window must equal the same strips
// painted directly by PaintClockInBackground at scale 1. This is checked before and after ticks
// change the children, and after a resize by 120 by 90 pixels.
void TestClockInWindow::theBackgroundIsPaintedForEachSize()
{
    ui::ClockInWindow *w = Open(QTime(8, 5));
    // Strips along the top and the bottom edge hold no child: only the
    // background's title, exit button and gradient.
    const auto strips = [](QSize size) {
        return std::array<QRect, 2>{QRect(0, 0, size.width(), 30),
                                    QRect(0, size.height() - 20, size.width(), 20)};
    };
    const auto check = [&] {
        const QSize size = w->size();
        QImage direct(size, QImage::Format_RGB32);
        {
            QPainter painter(&direct);
            ui::PaintClockInBackground(painter, QRect(QPoint(0, 0), size), 1.0, 1.0);
        }
        // grab renders the window with its children. Both images are in RGB32, so the strips are
        // compared pixel by pixel in one format.
        const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const QRect &strip : strips(size))
            QVERIFY(shown.copy(strip) == direct.copy(strip));
    };
    check();
    // The clock, the blinking picture and today's cell change over it.
    for (int i = 0; i < 3; ++i)
        w->CycleTick();
    check();
    // Another size: the gradient and the button follow it.
    w->resize(w->width() + 120, w->height() + 90);
    check();
}

// With shutdownMinutes set to 30, a tick at 18:40 while the absence gate is open requests one
// shutdown and ends both the terminal and the gate, leaving the menu enabled.
void TestClockInWindow::theShutdownAlsoEndsAnOpenGate()
{
    m_session.sysParam.shutdownMinutes = 30;
    ui::ClockInWindow *w = Open(QTime(18, 30));
    w->CycleTick();
    m_prompter.answers = {true};
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    QPointer<QWidget> gate;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"ZELK_00" && top->isVisible())
            gate = top;
    }
    QVERIFY(gate);
    m_clock.now.setTime(QTime(18, 40));
    w->CycleTick();
    QCOMPARE(m_shutdown.requests, 1);
    QTRY_VERIFY(m_window.isNull());
    QTRY_VERIFY(gate.isNull());
    QVERIFY(m_menu.isEnabled());
}

// From the menu, after yes to the absence question, Return on an empty password box leaves the
// terminal without processing, so neither record gets an absence word.
void TestClockInWindow::anEmptyPasswordLeavesWithoutProcessing()
{
    ui::ClockInWindow *w = Open(QTime(18, 30));
    w->CycleTick();
    m_prompter.answers = {true};
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    QLineEdit *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"ZELK_00" && top->isVisible())
            box = top->findChild<QLineEdit *>(QStringLiteral("Text0"));
    }
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_menu.isEnabled());
    QCOMPARE(Word(2), 0);
    QCOMPARE(Word(3), 0);
}

KQ_WINDOW_TEST_MAIN(TestClockInWindow)
#include "test_clockin_window.moc"
