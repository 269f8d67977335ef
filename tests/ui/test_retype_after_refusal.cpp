// After a refused entry the next person's typing replaces the text instead of
// being added to it: the clock-in terminal's unknown number and the password
// gate's wrong password.
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "support/WindowTestMain.h"
#include "ui/shell/PasswordGate.h"
#include "ui/terminal/ClockInWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace kq;

// Checks, on the clock-in window and on the password gate, that a refused entry stays shown and
// fully selected so the next typing replaces it, and that a refused gate stays readable. The
// nested Terminal fixture builds a Session over temporary data and program directories with a fake
// clock, prompter and sound. It enrols two staff members and opens the clock-in window under a
// plain widget as its menu. Tests drive the window with QTest key events, then read the result
// label and the attendance file. The gate tests build a bare Session with a work password and open
// the gate directly.
class RetypeAfterRefusalTest final : public QObject
{
    Q_OBJECT
private:
    // Holds everything the window reaches through the Session; the destructor deletes the window
    // before these members are destroyed, since the Session points into them.
    struct Terminal
    {
        test::TempDir data;
        test::TempDir program;
        // A fixed time, so every punch is stamped at a known moment.
        test::FakeClock clock{QDateTime(QDate(2023, 3, 10), QTime(8, 5))};
        test::FakePrompter prompter;
        test::FakeSound sound;
        Session session;
        QWidget menu;
        QPointer<ui::ClockInWindow> window;

        Terminal()
        {
            session.programDir = program.path();
            session.dataDir = data.path();
            session.sysParam = test::TerminalParams();
            // The Session keeps raw pointers to these fakes, so the struct must outlive the
            // window.
            session.clock = &clock;
            session.prompter = &prompter;
            session.sound = &sound;
            session.menuState = MenuState::Terminal;
            // Record 2 holds number 1001 and record 3 number 1003; Word reads attendance back by
            // these same record numbers.
            test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
            test::AddStaff(data.path(), 3, QStringLiteral("1003"), QStringLiteral("王五"));
            // Parented to menu; the QPointer turns null if the window deletes itself, and the
            // destructor's delete then does nothing.
            window = new ui::ClockInWindow(session, &menu);
            window->show();
            // Runs one tick of the window by hand before any key is typed.
            window->CycleTick();
        }
        ~Terminal() { delete window; }
        // Controls are found by object name, so renaming them in the window breaks these lookups
        // and yields null.
        QLineEdit *Entry() const { return window->findChild<QLineEdit *>(QStringLiteral("Text1")); }
        QLabel *Result() const { return window->findChild<QLabel *>(QStringLiteral("Label4")); }
        std::int32_t Word(int recordNo) const
        {
            // One status word from the attendance record of that record number; the tests take
            // nonzero as a punch.
            return test::ReadAttendance(data.path(), recordNo).StatusWord(13, 3);
        }
    };

private Q_SLOTS:
    void theNextNumberReplacesAnUnknownOne()
    {
        Terminal t;
        QLineEdit *entry = t.Entry();
        // 9999 matches neither enrolled number, so Enter refuses it.
        QTest::keyClicks(entry, QStringLiteral("9999"));
        QTest::keyClick(entry, Qt::Key_Return);
        // The refusal stays visible in red...
        QCOMPARE(t.Result()->text(), QStringLiteral("9999"));
        QCOMPARE(t.Result()->palette().color(QPalette::WindowText), QColor(228, 0, 0));
        // The whole refused text is left selected, which is why the next keyClicks replace it
        // rather than making 99991003.
        QCOMPARE(entry->selectedText(), QStringLiteral("9999"));
        // ...and the next person's number punches.
        QTest::keyClicks(entry, QStringLiteral("1003"));
        QCOMPARE(entry->text(), QStringLiteral("1003"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(t.Result()->text(), QStringLiteral("OK!"));
        // 1003 was enrolled as record 3, so a nonzero word there shows that the second entry
        // punched.
        QVERIFY(t.Word(3) != 0);
    }

    void aTypoCanStillBeCorrected()
    {
        Terminal t;
        QLineEdit *entry = t.Entry();
        // 1001 with one digit too many, refused like an unknown number.
        QTest::keyClicks(entry, QStringLiteral("10011"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(entry->selectedText(), QStringLiteral("10011"));
        // Backspace takes off the last digit only.
        QTest::keyClick(entry, Qt::Key_Backspace);
        // Although the text was selected, only the final 1 goes, leaving 1001, which then punches
        // record 2.
        QCOMPARE(entry->text(), QStringLiteral("1001"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(t.Result()->text(), QStringLiteral("OK!"));
        QVERIFY(t.Word(2) != 0);

        // The arrows move the cursor inside the refused text.
        QTest::keyClicks(entry, QStringLiteral("1203"));
        // 1203 is refused; two Left presses put the cursor between 12 and 03, Backspace removes
        // the 2 giving 103, and typing 0 there gives 1003.
        QTest::keyClick(entry, Qt::Key_Return);
        QTest::keyClick(entry, Qt::Key_Left);
        QTest::keyClick(entry, Qt::Key_Left);
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, QStringLiteral("0"));
        QCOMPARE(entry->text(), QStringLiteral("1003"));
    }

    void theGateTakesANewPasswordAfterARefusal()
    {
        test::FakePrompter prompter;
        Session session;
        session.prompter = &prompter;
        session.sysParam.workPassword = QStringLiteral("Abc");
        session.menuState = MenuState::SysDef;
        QWidget menu;
        // Created on the heap with WA_DeleteOnClose and deleted by hand at the end, since the test
        // still reads it after the gate has gone.
        auto *caller = new QWidget;
        caller->setAttribute(Qt::WA_DeleteOnClose);
        caller->show();
        // Kept in a QPointer because a correct password makes the gate delete itself.
        QPointer<ui::PasswordGate> gate = ui::PasswordGate::Open(session, caller, &menu);
        auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
        // abd is not the work password Abc, so Enter refuses it and the gate stays open.
        QTest::keyClicks(box, QStringLiteral("abd"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(gate);
        // All the refused text is selected, so the next keyClicks overwrite it.
        QCOMPARE(box->selectedText(), box->text());
        QTest::keyClicks(box, QStringLiteral("Abc"));
        QTest::keyClick(box, Qt::Key_Return);
        // The gate's deletion is deferred; flushing DeferredDelete events lets the QPointer turn
        // null before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gate.isNull());
        // Accepting the password leaves the caller enabled.
        QVERIFY(caller->isEnabled());
        delete caller;
    }

    // Refused, the gate turns red; the password box stays light with dark
    // marks, so what was typed can be seen and counted.
    void theRefusedGateStaysReadable()
    {
        test::FakePrompter prompter;
        Session session;
        session.prompter = &prompter;
        session.sysParam.workPassword = QStringLiteral("Abc");
        session.menuState = MenuState::SysDef;
        QWidget caller;
        // No menu widget here, so the test deletes the gate itself at the end.
        QPointer<ui::PasswordGate> gate = ui::PasswordGate::Open(session, &caller, nullptr);
        auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
        QTest::keyClicks(box, QStringLiteral("wrong"));
        QTest::keyClick(box, Qt::Key_Return);
        const QImage shot = gate->grab().toImage();
        // Pixel 2,2 lies on the gate's own background, which the refusal paints this red.
        QCOMPARE(shot.pixelColor(2, 2), QColor(210, 0, 0));
        // Inside the box: its light background, and marks far darker than it.
        const QRect r = box->geometry();
        // Sampled three pixels in from the box's right edge at mid height, to read the box's
        // background.
        const QColor back = shot.pixelColor(r.right() - 3, r.center().y());
        QVERIFY2(qGray(back.rgb()) > 180, qPrintable(back.name()));
        // Scans the box two pixels in from each side, past its frame; the marks must reach below
        // 120 against a background above 180.
        int darkest = 255;
        for (int x = r.left() + 2; x < r.right() - 2; ++x) {
            for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        }
        QVERIFY2(darkest < 120, qPrintable(QString::number(darkest)));
        // The prompt on the red: light text.
        const QRect prompt = gate->findChild<QLabel *>(QStringLiteral("Label1_0"))->geometry();
        // Brightest gray inside the prompt label's rectangle; light text on the red must exceed
        // 200.
        int lightest = 0;
        for (int x = prompt.left(); x < prompt.right(); ++x) {
            for (int y = prompt.top(); y < prompt.bottom(); ++y)
                lightest = std::max(lightest, qGray(shot.pixel(x, y)));
        }
        QVERIFY2(lightest > 200, qPrintable(QString::number(lightest)));
        // The QPointer converts to the raw pointer here, and no parent would delete the gate
        // otherwise.
        delete gate;
    }
};

KQ_WINDOW_TEST_MAIN(RetypeAfterRefusalTest)
#include "test_retype_after_refusal.moc"
