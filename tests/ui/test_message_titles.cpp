// One title on every message box, whichever window shows it.
#include "core/ports/Prompter.h"
#include "core/shell/Session.h"
#include "platform/prompter/QtPrompter.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/shell/MainMenu.h"
#include "ui/staff/StaffWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace kq;

class MessageTitlesTest final : public QObject
{
    Q_OBJECT
private:
    // The title of the box that `show` opens; the box is closed at once.
    template <typename F> static QString TitleOfBox(F show)
    {
        QString title;
        // The zero-delay timer fires inside the box's modal event loop once show has opened it, so
        // it can read the box and end it with done(0); if no message box is modal, title stays
        // empty.
        QTimer::singleShot(0, qApp, [&title] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                box->done(0);
            }
        });
        show();
        return title;
    }

private Q_SLOTS:
    void everyBoxHasTheProgramsTitle()
    {
        test::TempDir program;
        test::FakeClock clock;
        test::FakePrompter prompter;
        Session session;
        session.programDir = program.path();
        session.clock = &clock;
        session.prompter = &prompter;
        ui::MainMenu menu(session);
        // The menu's window title is the program's title that every box must carry.
        const QString title = menu.windowTitle();
        QVERIFY(!title.isEmpty());

        platform::QtPrompter qtPrompter;
        Prompter &real = qtPrompter;
        // Warn and Ask on the real prompter both go through message boxes caught by TitleOfBox.
        QCOMPARE(TitleOfBox([&real] { real.Warn(QStringLiteral("x")); }), title);
        QCOMPARE(TitleOfBox([&real] { real.Ask(QStringLiteral("x")); }), title);

        // The staff editor warns that its data directory cannot be opened.
        session.dataDir = program.file(QStringLiteral("missing/deeper"));
        session.menuState = MenuState::None;
        QPointer<ui::StaffWindow> staff = new ui::StaffWindow(session, &menu);
        staff->show();
        QVERIFY(!prompter.titles.isEmpty());
        for (const QString &shown : prompter.titles)
            QCOMPARE(shown.isEmpty() ? title : shown, title);
        delete staff;
    }
};

KQ_WINDOW_TEST_MAIN(MessageTitlesTest)
#include "test_message_titles.moc"
