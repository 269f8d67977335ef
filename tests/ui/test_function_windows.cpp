// What the five function windows of the menu have in common: how they are
// framed, where they first appear, that they load once, and that the menu
// underneath is disabled while one is open and usable again once it closed.
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "support/WindowTestMain.h"
#include "ui/processing/ProcessingWindow.h"
#include "ui/staff/StaffWindow.h"
#include "ui/summary/SummaryWindow.h"
#include "ui/sysdef/SysDefWindow.h"
#include "ui/terminal/ClockInWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using namespace kq;

namespace {

using Opener = std::function<QWidget *(Session &, QWidget *)>;

template <typename W> Opener OpenerOf()
{
    return [](Session &session, QWidget *mainMenu) -> QWidget * { return new W(session, mainMenu); };
}

QPoint CentredOn(const QScreen *screen, const QWidget *window)
{
    return screen->geometry().center() - window->rect().center();
}

} // namespace

class TestFunctionWindows final : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        test::TempDir program;
        test::TempDir data;
        test::FakeClock clock{QDateTime(QDate(2023, 3, 10), QTime(10, 0))};
        test::FakePrompter prompter;
        test::FakePrintTarget printer;
        test::FakeSettings settings;
        test::FakeSound sound;
        test::FakeShutdown shutdown;
        Session session;
        QWidget mainMenu;
        QPointer<QWidget> window;

        explicit Fixture(MenuState caller)
        {
            test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
            session.programDir = program.path();
            session.dataDir = data.path();
            session.sysParam = test::TerminalParams();
            session.clock = &clock;
            session.prompter = &prompter;
            session.printTarget = &printer;
            session.settings = &settings;
            session.sound = &sound;
            session.shutdown = &shutdown;
            session.makeSerialLink = [] { return std::unique_ptr<SerialLink>(new test::FakeSerialLink); };
            // As the menu leaves it; no password is stored, so no gate stands
            // in front of the window.
            session.menuState = caller;
            session.sysParam.workPassword.clear();
        }
        ~Fixture()
        {
            delete window.data();
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w != &mainMenu && !w->parentWidget())
                    delete w;
            }
        }
    };

private Q_SLOTS:
    void framedAndPlacedAsBefore_data()
    {
        QTest::addColumn<int>("caller");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("centredWhenBuilt");
        const int frameless = static_cast<int>(Qt::FramelessWindowHint | Qt::Tool);
        QTest::newRow("terminal") << int(MenuState::Terminal) << frameless << false;
        QTest::newRow("processing") << int(MenuState::Processing) << frameless << true;
        QTest::newRow("summary") << int(MenuState::Summary) << frameless << true;
        QTest::newRow("staff") << int(MenuState::Staff) << frameless << true;
        QTest::newRow("sysdef") << int(MenuState::SysDef)
                                << static_cast<int>(Qt::Window | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint)
                                << true;
    }

    void framedAndPlacedAsBefore()
    {
        QFETCH(int, caller);
        QFETCH(int, flags);
        QFETCH(bool, centredWhenBuilt);
        const QMap<MenuState, Opener> openers = {
            {MenuState::Terminal, OpenerOf<ui::ClockInWindow>()},
            {MenuState::Processing, OpenerOf<ui::ProcessingWindow>()},
            {MenuState::Summary, OpenerOf<ui::SummaryWindow>()},
            {MenuState::Staff, OpenerOf<ui::StaffWindow>()},
            {MenuState::SysDef, OpenerOf<ui::SysDefWindow>()},
        };
        Fixture f(static_cast<MenuState>(caller));
        f.window = openers.value(static_cast<MenuState>(caller))(f.session, &f.mainMenu);
        QWidget *w = f.window;
        QCOMPARE(static_cast<int>(w->windowFlags()), flags);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        if (centredWhenBuilt)
            QCOMPARE(w->pos(), CentredOn(QGuiApplication::primaryScreen(), w));
        QVERIFY(f.mainMenu.isEnabled());

        // Shown at design size: in the middle of the screen, the menu
        // disabled underneath.
        w->show();
        QVERIFY(f.window);
        QCOMPARE(w->pos(), CentredOn(w->screen(), w));
        QVERIFY(!f.mainMenu.isEnabled());

        // A second show loads nothing again: the menu, enabled meanwhile,
        // is left alone.
        w->hide();
        f.mainMenu.setEnabled(true);
        w->show();
        QVERIFY(f.mainMenu.isEnabled());
        f.mainMenu.setEnabled(false);

        // Closed, the terminal by a click on its background as it is
        // left: the window goes and the menu is usable again.
        if (static_cast<MenuState>(caller) == MenuState::Terminal)
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        else
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.window.isNull());
        QVERIFY(f.mainMenu.isEnabled());
    }
};

KQ_WINDOW_TEST_MAIN(TestFunctionWindows)
#include "test_function_windows.moc"
