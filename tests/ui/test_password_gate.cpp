/*
 * Drives the password gate that opens over a calling window, and checks what each outcome does to
 * the caller, the menu widget, the session's menu state and the prompter's beep count. A Fixture
 * builds a session with a fake prompter and a stored work password. It then shows a caller that
 * deletes itself when closed, disables the menu and opens the gate. Enter types into the gate's
 * field and presses Return. Widgets that a test may destroy are held in QPointers, so each check
 * first asks whether the widget still exists.
 */
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/WindowTestMain.h"
#include "ui/shell/PasswordGate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace kq;

class PasswordGateTest final : public QObject
{
    Q_OBJECT
private:
    struct Fixture
    {
        test::FakePrompter prompter;
        Session session;
        QWidget menu;
        // Created on the heap and held by a QPointer because the gate may close it, and
        // WA_DeleteOnClose then destroys it.
        QPointer<QWidget> caller = new QWidget;
        QPointer<ui::PasswordGate> gate;

        Fixture(const QString &password, MenuState menuState)
        {
            session.prompter = &prompter;
            session.sysParam.workPassword = password;
            session.menuState = menuState;
            caller->setAttribute(Qt::WA_DeleteOnClose);
            caller->show();
            // The menu starts disabled so each outcome shows whether it enables the menu again.
            menu.setEnabled(false);
            gate = ui::PasswordGate::Open(session, caller, &menu);
        }
        // Deleting through the QPointer does nothing when the caller has already gone, because it
        // then reads null.
        ~Fixture() { delete caller; }
        void Enter(const QString &typed)
        {
            auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
            QVERIFY(box);
            box->clear();
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
            // Runs pending deleteLater requests at once, so a gate or caller closed by Return is
            // destroyed and its QPointer reads null before the checks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };

private Q_SLOTS:
    void opensOverADisabledCaller()
    {
        Fixture f(QStringLiteral("Abc       "), MenuState::SysDef);
        QVERIFY(f.gate->isVisible());
        QVERIFY(!f.caller->isEnabled());
        QCOMPARE(f.gate->findChild<QLineEdit *>(QStringLiteral("Text0"))->echoMode(), QLineEdit::Password);
    }

    // Each row gives the stored password, the menu state before and the typed text. It then gives
    // what should follow: whether gate and caller are still shown, whether caller and menu are
    // enabled, the menu state after and the number of beeps.
    void outcomes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<MenuState>("menuState");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("gateOpen");
        QTest::addColumn<bool>("callerOpen");
        QTest::addColumn<bool>("callerEnabled");
        QTest::addColumn<bool>("menuEnabled");
        QTest::addColumn<MenuState>("menuStateAfter");
        QTest::addColumn<int>("beeps");

        // Blanks are left out on both sides, so " A bc " matches "Abc" with trailing spaces, and
        // the gate and caller close.
        QTest::newRow("right password, blanks ignored")
            << QStringLiteral("Abc       ") << MenuState::SysDef << QStringLiteral(" A bc ") << false << true
            << true << false << MenuState::SysDef << 0;
        // Letter case counts: "abc" against "Abc" is refused with one beep, and the gate stays
        // open over a disabled caller.
        QTest::newRow("wrong case refused")
            << QStringLiteral("Abc") << MenuState::Staff << QStringLiteral("abc") << true << true << false
            << true << MenuState::Staff << 1;
        // An empty entry closes both gate and caller and enables the menu, without a beep.
        QTest::newRow("empty entry backs out")
            << QStringLiteral("Abc") << MenuState::Processing << QString() << false << false << false << true
            << MenuState::Processing << 0;
        // A stored password of blanks only lets an empty entry through, while a null stored
        // password refuses "x".
        QTest::newRow("nothing stored, empty passes")
            << QStringLiteral("          ") << MenuState::SysDef << QString() << false << true << true
            << false << MenuState::SysDef << 0;
        QTest::newRow("nothing stored, anything refused")
            << QString() << MenuState::SysDef << QStringLiteral("x") << true << true << false << true
            << MenuState::SysDef << 1;
        // From TerminalAsksGate the gate sets TerminalGatePassed and leaves the menu disabled.
        QTest::newRow("the terminal learns its gate was passed")
            << QStringLiteral("Abc") << MenuState::TerminalAsksGate << QStringLiteral("Abc") << false << true
            << false << false << MenuState::TerminalGatePassed << 0;
        // Eleven typed characters against the ten stored are refused, so the typed text is not cut
        // to ten before comparing.
        QTest::newRow("only the first ten characters were stored")
            << QStringLiteral("0123456789") << MenuState::Summary << QStringLiteral("01234567890") << true
            << true << false << true << MenuState::Summary << 1;
    }

    void outcomes()
    {
        QFETCH(QString, stored);
        QFETCH(MenuState, menuState);
        QFETCH(QString, typed);
        QFETCH(bool, gateOpen);
        QFETCH(bool, callerOpen);
        QFETCH(bool, callerEnabled);
        QFETCH(bool, menuEnabled);
        QFETCH(MenuState, menuStateAfter);
        QFETCH(int, beeps);
        Fixture f(stored, menuState);
        f.Enter(typed);
        // A gate or caller that has been destroyed counts as not open.
        QCOMPARE(!f.gate.isNull() && f.gate->isVisible(), gateOpen);
        QCOMPARE(!f.caller.isNull() && f.caller->isVisible(), callerOpen);
        // The enabled state is checked only for a caller that survived.
        if (f.caller)
            QCOMPARE(f.caller->isEnabled(), callerEnabled);
        QCOMPARE(f.menu.isEnabled(), menuEnabled);
        QCOMPARE(f.session.menuState, menuStateAfter);
        QCOMPARE(f.prompter.beeps, beeps);
    }

    void refusedTurnsRedAndTheRightPasswordStillPasses()
    {
        Fixture f(QStringLiteral("Abc"), MenuState::SysDef);
        // The pixel at (2, 2) samples the gate's background before and after a refusal.
        const QColor before = f.gate->grab().toImage().pixelColor(2, 2);
        QCOMPARE(before, QColor(180, 180, 120));
        f.Enter(QStringLiteral("nope"));
        QCOMPARE(f.gate->grab().toImage().pixelColor(2, 2), QColor(210, 0, 0));
        QVERIFY(!f.caller->isEnabled());
        // A refusal leaves the gate usable: the right password then closes it and enables the
        // caller again.
        f.Enter(QStringLiteral("Abc"));
        QVERIFY(f.gate.isNull());
        QVERIFY(f.caller->isEnabled());
    }

    void escapeDoesNotGetRoundTheGate()
    {
        Fixture f(QStringLiteral("Abc"), MenuState::SysDef);
        // Escape goes to the line edit, yet the gate stays open and the caller stays disabled.
        QTest::keyClick(f.gate->findChild<QLineEdit *>(QStringLiteral("Text0")), Qt::Key_Escape);
        QVERIFY(f.gate->isVisible());
        QVERIFY(!f.caller->isEnabled());
    }

    void closesWhenItsCallerGoes()
    {
        Fixture f(QStringLiteral("Abc"), MenuState::SysDef);
        f.Enter(QStringLiteral("wrong"));
        // Deleting the caller after a refusal takes the gate with it once deferred deletes have
        // run.
        delete f.caller;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.gate.isNull());
    }

    void showsTheOrganisation()
    {
        test::FakePrompter prompter;
        Session session;
        session.prompter = &prompter;
        // The label leaves out the name's inner space and puts the name between asterisks.
        session.orgName = QStringLiteral("示范 单位");
        QWidget caller;
        // No menu widget is passed here, only a caller.
        QPointer<ui::PasswordGate> gate = ui::PasswordGate::Open(session, &caller, nullptr);
        auto *label = gate->findChild<QLabel *>(QStringLiteral("Label2"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("* 示范单位 *"));
        QCOMPARE(gate->findChild<QLabel *>(QStringLiteral("Label1_0"))->text(),
                 QStringLiteral("请输入工作码："));
        // The gate is deleted here, before the caller on the stack goes out of scope.
        delete gate;
    }
};

KQ_WINDOW_TEST_MAIN(PasswordGateTest)
#include "test_password_gate.moc"
