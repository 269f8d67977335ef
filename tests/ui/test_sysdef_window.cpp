/*
 * Drives the system definition window through its main menu with Qt Test, covering the first run,
 * reopening with the saved password, backup and restore, refused saves, caption layout and
 * full-screen scaling. Each test builds a Fixture that owns temporary program and storage folders,
 * a fake clock, prompter and settings, a Session pointing at them, and a MainMenu whose openers
 * build the SysDefWindow into a guarded pointer. Tests open the window through the menu and the
 * password gate, type into boxes by index and click named buttons. They then flush deferred
 * deletions so that a closed window's pointer turns null. Results are read from SYS_KQ.DAT, the
 * data folder files and the fake prompter's recorded warnings, notes and questions, and calling
 * Start again simulates a fresh program start over the same folders.
 */
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/shell/Installation.h"
#include "core/shell/Session.h"
#include "core/sysdef/SysDef.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/common/Twips.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/PasswordGate.h"
#include "ui/sysdef/SysDefWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>

#include <cstdlib>
#include <memory>

using namespace kq;

// Types any text, one key press a character, as a user would.
static void TypeText(QWidget *w, const QString &text)
{
    // Sends only key presses, no releases, each with Key_unknown and the character as event text,
    // so Chinese characters and repeated spaces reach the widget's key handling even though
    // QTest::keyClicks has no key code for them.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

// Each slot builds its own Fixture, so no window, menu or file state carries from one test to the
// next.
class SysDefWindowTest final : public QObject
{
    Q_OBJECT
private:
    // Member order matters: session keeps raw pointers to clock, prompter and settings, which are
    // declared before it and so outlive it. The temporary folders are declared first and are
    // destroyed last, after menu and session.
    struct Fixture
    {
        test::TempDir program;
        test::TempDir storage;
        test::FakeClock clock;
        test::FakePrompter prompter;
        test::FakeSettings settings;
        Session session;
        std::unique_ptr<ui::MainMenu> menu;
        // Guarded pointer set by the menu's opener; it becomes null once the window is deleted,
        // which is how the tests detect that it closed.
        QPointer<ui::SysDefWindow> window;

        Fixture() { Start(); }
        // The window is deleted explicitly before the menu and session members are destroyed; if
        // it is already gone, the QPointer is null and the delete does nothing.
        ~Fixture() { delete window; }
        // Can be called again on a live Fixture to mimic a program restart: the session is
        // rebuilt, the installation is reapplied and the old menu is replaced, while the folders,
        // fakes and their recorded prompts stay.
        void Start()
        {
            session = Session();
            session.programDir = program.path();
            session.clock = &clock;
            session.prompter = &prompter;
            session.settings = &settings;
            // The installation names the organisation 示范单位. The first-run test expects this name
            // in box 0, and the organisation-name test expects it to override a typed name after
            // restart.
            ApplyInstallation(
                session, ParseInstallation(QStringLiteral("[Installation]\nOrgName=示范单位\n").toUtf8()));
            session.userSerial = QStringLiteral("0042");
            menu = std::make_unique<ui::MainMenu>(session);
            // Every entry in kMenuWindows gets the same opener, so any entry the menu opens builds
            // a SysDefWindow and records it in window.
            for (MenuState caller : kMenuWindows) {
                menu->SetWindowOpener(caller, [this](Session &s, QWidget *mainMenu) -> QWidget * {
                    window = new ui::SysDefWindow(s, mainMenu);
                    return window;
                });
            }
            QVERIFY(menu->Load());
        }
        // Opens the window from the menu and answers the gate.
        void Open(const QString &password)
        {
            menu->OpenEntry(MenuState::SysDef);
            QVERIFY(window);
            // While the gate is up, both the new window and the menu must be disabled.
            QVERIFY(!window->isEnabled());
            QVERIFY(!menu->isEnabled());
            ui::PasswordGate *gate = nullptr;
            // The gate is found among visible top-level widgets by its object name, because the
            // menu does not hand it back.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == u"ZELK_00" && w->isVisible())
                    gate = qobject_cast<ui::PasswordGate *>(w);
            }
            QVERIFY(gate);
            auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
            QTest::keyClicks(box, password);
            QTest::keyClick(box, Qt::Key_Return);
            // Runs pending deleteLater calls so the closed gate is really gone before the window
            // is checked to be still alive and enabled.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(window);
            QVERIFY(window->isEnabled());
        }
        // Box indices follow the sysdef constants such as kStoragePath and kPassword; index 0 is
        // the organisation name and 1 the user serial, as the first-run test shows.
        QLineEdit *Box(int i) const { return window->Box(i); }
        void Type(int i, const QString &text) const
        {
            // Clears the box first, so typed text replaces the default instead of being appended
            // to it.
            Box(i)->clear();
            TypeText(Box(i), text);
        }
        QPushButton *Button(const char *name) const
        {
            return window->findChild<QPushButton *>(QString::fromLatin1(name));
        }
        // The window is deleted through deleteLater, so only after this flush does the window
        // pointer read null.
        void Close() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    };

private Q_SLOTS:
    void firstRunToADefinedSystem()
    {
        Fixture f;
        // Before any definition is saved, the terminal entry of the menu is off.
        QCOMPARE(f.menu->Entry(MenuState::Terminal)->isEnabled(), false);
        // On a first run an empty password passes the gate.
        f.Open(QString());

        QCOMPARE(f.Box(0)->text(), QStringLiteral("示范单位"));
        QCOMPARE(f.Box(1)->text(), QStringLiteral("0042"));
        QVERIFY(!f.Box(1)->isEnabled());
        QCOMPARE(f.Box(2)->text(), QStringLiteral("KQ_Base"));
        QCOMPARE(f.Box(3)->text(), QDir::toNativeSeparators(f.program.path()));
        // Box 4 is the password box and echoes masked characters.
        QCOMPARE(f.Box(4)->echoMode(), QLineEdit::Password);
        QCOMPARE(f.Box(9)->text(), QStringLiteral("0,6"));
        QCOMPARE(f.Box(16)->text(), QStringLiteral("-1"));
        QVERIFY(!f.Box(16)->isEnabled());

        f.Type(sysdef::kStoragePath, f.storage.path());
        f.Type(sysdef::kPassword, QStringLiteral("Ab1"));
        f.Type(sysdef::kReaderPort, QStringLiteral("2"));
        // Option1_1 is the camera "否" choice, as the later camera test's comment says; the reopen
        // check at 178 expects it still checked.
        f.window->findChild<QRadioButton *>(QStringLiteral("Option1_1"))->click();
        auto *notice = f.window->findChild<QPlainTextEdit *>(QStringLiteral("Text14"));
        notice->setFocus();
        // Two spaces are typed between the words. The session's notice keeps both spaces, while
        // KQ_GS.DAT later holds only one, as checked at 169.
        TypeText(notice, QStringLiteral("欢迎  光临"));
        // Return in the notice box must not add a line break: the text stays as typed.
        QTest::keyClick(notice, Qt::Key_Return);
        QCOMPARE(notice->toPlainText(), QStringLiteral("欢迎  光临"));
        QCOMPARE(f.session.noticeText, QStringLiteral("欢迎  光临"));

        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        // A save that passes every check raises no warning; the joined warnings become the failure
        // message otherwise.
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        f.Close();
        QVERIFY(f.window.isNull());
        QVERIFY(f.menu->isEnabled());
        // After the first save every menu entry is enabled, the terminal entry included.
        for (MenuState caller : kMenuWindows)
            QVERIFY(f.menu->Entry(caller)->isEnabled());

        const QByteArray bytes = f.program.read(QStringLiteral("SYS_KQ.DAT"));
        // The record is fixed at 214 bytes. Text fields are padded with spaces, e.g. password
        // "Ab1" plus seven spaces fills its 10 bytes at offset 28, and the four times fill 40
        // bytes as 10-character slots. Numbers are 16-bit values read with GetI16.
        QCOMPARE(bytes.size(), 214);
        QCOMPARE(bytes.mid(0, 20), EncodeField(QStringLiteral("示范单位"), 20));
        QCOMPARE(bytes.mid(28, 10), QByteArray("Ab1       "));
        QCOMPARE(bytes.mid(68, 68), EncodeField(f.storage.path(), 68));
        QCOMPARE(bytes.mid(136, 20), QByteArray("KQ_Base             "));
        // Values at 156, 198 and 204 were never typed in this test, so they are the form's
        // defaults as saved; 206 holds the typed reader port 2.
        QCOMPARE(GetI16(bytes, 156), 25);
        QCOMPARE(bytes.mid(158, 40), QByteArray("8:00      12:00     14:00     18:00     "));
        QCOMPARE(GetI16(bytes, 198), -10);
        QCOMPARE(GetI16(bytes, 204), 600);
        QCOMPARE(GetI16(bytes, 206), 2);
        QCOMPARE(GetI16(bytes, 208), 0);

        // The data folder is the storage path joined with the database name, here storage/KQ_Base,
        // and the session adopts it as dataDir.
        const QDir data(QDir(f.storage.path()).filePath(QStringLiteral("KQ_Base")));
        QCOMPARE(f.session.dataDir, data.path());
        for (const char *name : {"RD_XX.DAT", "KQ_JL.DAT", "KQ_BZ.DAT"})
            QCOMPARE(QFileInfo(data.filePath(QString::fromLatin1(name))).size(), 0);
        QVERIFY(QFileInfo(QDir(f.storage.path()).filePath(QStringLiteral("KQ_SXDA/SX.DAT"))).isFile());
        QFile gs(data.filePath(QStringLiteral("KQ_GS.DAT")));
        QVERIFY(gs.open(QIODevice::ReadOnly));
        // The notice is written as one quoted line ending in CR LF, encoded with EncodeText, and
        // with its double space reduced to one.
        QCOMPARE(gs.readAll(), QByteArray("\"") + EncodeText(QStringLiteral("欢迎 光临")) + "\"\r\n");

        // The next start finds a defined system: exit shown, names locked.
        f.Start();
        // The reopen uses the password saved above.
        f.Open(QStringLiteral("Ab1"));
        QVERIFY(f.Button("Command1_1")->isVisibleTo(f.window));
        // Once the system is defined, the organisation name, user serial, database name and
        // program path boxes are locked.
        for (int i : {0, 1, 2, 3})
            QVERIFY(!f.Box(i)->isEnabled());
        QCOMPARE(f.Box(sysdef::kReaderPort)->text(), QStringLiteral("2"));
        QVERIFY(f.window->findChild<QRadioButton *>(QStringLiteral("Option1_1"))->isChecked());
        QTest::mouseClick(f.Button("Command1_1"), Qt::LeftButton);
        f.Close();
        QVERIFY(f.window.isNull());
        QVERIFY(f.menu->isEnabled());
        // Leaving by the exit button leaves the saved record byte for byte as it was.
        QCOMPARE(f.program.read(QStringLiteral("SYS_KQ.DAT")), bytes);

        // An empty entry at the gate goes back to the menu.
        f.menu->OpenEntry(MenuState::SysDef);
        // Pressing Return on an empty gate entry, with a password on record, cancels; the window
        // is discarded and the menu comes back.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"ZELK_00" && w->isVisible())
                QTest::keyClick(w->findChild<QLineEdit *>(QStringLiteral("Text0")), Qt::Key_Return);
        }
        f.Close();
        QVERIFY(f.window.isNull());
        QVERIFY(f.menu->isEnabled());
    }

    // The definition keeps the data in a backup and puts it back from one,
    // asking first with the backup's date and member count.
    void backsUpAndRestoresBehindTheGate()
    {
        Fixture f;
        // The first save needs a storage path and sets password Ab1, which the restart at 214 then
        // uses.
        f.Open(QString());
        f.Type(sysdef::kStoragePath, f.storage.path());
        f.Type(sysdef::kPassword, QStringLiteral("Ab1"));
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        f.Close();
        const QString notice = QDir(f.session.dataDir).filePath(QStringLiteral("KQ_GS.DAT"));
        QFile gs(notice);
        QVERIFY(gs.open(QIODevice::ReadOnly));
        const QByteArray saved = gs.readAll();
        gs.close();

        f.Start();
        f.Open(QStringLiteral("Ab1"));
        auto *last = f.window->findChild<QLabel *>(QStringLiteral("LastBackup"));
        // Before any backup, the label's tooltip reports none.
        QVERIFY(last->toolTip().startsWith(QStringLiteral("还没有备份")));
        QTest::mouseClick(f.Button("Command4"), Qt::LeftButton);
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        // Command4 makes the backup and reports it in a note that starts with "已备份到", followed by
        // the backup path.
        QVERIFY(f.prompter.notes.last().startsWith(QStringLiteral("已备份到")));
        QVERIFY2(last->toolTip().startsWith(QStringLiteral("上次备份：")), qPrintable(last->toolTip()));
        // The label's shortened text must fit its width; the full date is in the tooltip.
        QVERIFY(last->fontMetrics().horizontalAdvance(last->text()) <= last->width());
        // Drops the first five characters, the four-character prefix and one more, leaving the
        // backup path that isFile then checks.
        const QString made = f.prompter.notes.last().mid(5);
        QVERIFY(QFileInfo(made).isFile());
        // A screenshot of the window is saved only when the KQ_SHOTS environment variable names a
        // folder.
        if (const QString dir = qEnvironmentVariable("KQ_SHOTS"); !dir.isEmpty())
            f.window->grab().save(QDir(dir).filePath(QStringLiteral("sysdef-backup.png")));

        // Another notice since; a cancelled choice and a "no" change nothing.
        QVERIFY(gs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwrites the notice file so a later restore can be told apart from no restore.
        gs.write("\"changed\"\r\n");
        gs.close();
        // With no file names queued, the fake prompter's file choice comes back empty, so the
        // restore is cancelled before any question.
        QTest::mouseClick(f.Button("Command5"), Qt::LeftButton);
        f.prompter.fileNames = {made};
        // Now a file is chosen, but no answer is queued, so the confirmation is answered no. The
        // question must carry the member count, 0 here.
        QTest::mouseClick(f.Button("Command5"), Qt::LeftButton);
        QVERIFY2(f.prompter.questions.last().contains(QStringLiteral("0 名职工")),
                 qPrintable(f.prompter.questions.last()));
        QVERIFY(gs.open(QIODevice::ReadOnly));
        // Neither the cancel nor the no restored anything: the changed notice is still there.
        QCOMPARE(gs.readAll(), QByteArray("\"changed\"\r\n"));
        gs.close();

        f.prompter.fileNames = {made};
        f.prompter.answers = {true};
        // With the backup chosen and yes answered, the restore reports success in a note starting
        // "已从" and puts back the notice saved before the backup.
        QTest::mouseClick(f.Button("Command5"), Qt::LeftButton);
        QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
        QVERIFY2(f.prompter.notes.last().startsWith(QStringLiteral("已从")),
                 qPrintable(f.prompter.notes.last()));
        QVERIFY(gs.open(QIODevice::ReadOnly));
        QCOMPARE(gs.readAll(), saved);
        gs.close();
        QTest::mouseClick(f.Button("Command1_1"), Qt::LeftButton);
        f.Close();
    }

    // A refused password makes the menu usable; the entry then brings the
    // loaded window forward and builds no second one.
    void eachBoxStandsBesideItsCaption()
    {
        Fixture f;
        // The window is opened without answering the gate; its boxes exist already.
        f.menu->OpenEntry(MenuState::SysDef);
        QVERIFY(f.window);
        for (int i = 0; i < kSysDefBoxCount; ++i) {
            QLineEdit *box = f.Box(i);
            QVERIFY(box);
            // Box i must be named Text1_i, e.g. Text1_3 for index 3.
            QCOMPARE(box->objectName(), QStringLiteral("Text1_%1").arg(i));
            // The caption is in the same frame, on the same row, left of the box.
            const QLabel *caption = nullptr;
            // Only direct children of the box's parent are searched, so the caption must sit in
            // the same frame as the box.
            for (const QLabel *l : box->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
                if (l->text() == sysdef::BoxLabel(i))
                    caption = l;
            }
            QVERIFY2(caption, qPrintable(sysdef::BoxLabel(i)));
            QVERIFY(caption->x() < box->x());
            // Same row means the vertical offset between caption and box is less than one box
            // height.
            QVERIFY(std::abs(caption->y() - box->y()) < box->height());
        }
    }

    void oneWindowHoweverOftenItIsChosen()
    {
        Fixture f;
        QWidget *first = f.menu->OpenEntry(MenuState::SysDef);
        QVERIFY(first);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"ZELK_00" && w->isVisible()) {
                auto *box = w->findChild<QLineEdit *>(QStringLiteral("Text0"));
                // A wrong password at the gate gives the menu back.
                QTest::keyClicks(box, QStringLiteral("wrong"));
                QTest::keyClick(box, Qt::Key_Return);
            }
        }
        QVERIFY(f.menu->isEnabled());
        // Choosing the entry again returns the window already built, not a new one.
        QCOMPARE(f.menu->OpenEntry(MenuState::SysDef), first);
        int windows = 0;
        int gates = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Exactly one window named ZELK_06 and one visible gate may exist after the second
            // choice.
            windows += w->objectName() == u"ZELK_06" ? 1 : 0;
            gates += w->objectName() == u"ZELK_00" && w->isVisible() ? 1 : 0;
        }
        QCOMPARE(windows, 1);
        QCOMPARE(gates, 1);
    }

    // Leaving the first definition without a save is possible, by the exit
    // button or by the desktop, and gives the menu back as it was.
    void theFirstDefinitionCanBeLeftWithoutSaving()
    {
        // Runs twice: once leaving by the exit button, once by closing the window as the desktop
        // would.
        for (int byDesktop = 0; byDesktop < 2; ++byDesktop) {
            Fixture f;
            f.Open(QString());
            // On the first definition the exit button is shown as well.
            QVERIFY(f.Button("Command1_1")->isVisibleTo(f.window));
            if (byDesktop)
                f.window->close();
            else
                QTest::mouseClick(f.Button("Command1_1"), Qt::LeftButton);
            f.Close();
            QVERIFY(f.window.isNull());
            QVERIFY(f.menu->isEnabled());
            // After leaving without a save, only the system definition entry is enabled; every
            // other menu window stays off.
            for (MenuState caller : kMenuWindows) {
                if (caller != MenuState::SysDef)
                    QVERIFY(!f.menu->Entry(caller)->isEnabled());
            }
            QVERIFY(f.menu->Entry(MenuState::SysDef)->isEnabled());
            // Before any save, the record file holds 214 zero bytes.
            QCOMPARE(f.program.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));
            // And the definition can be taken up again.
            f.Open(QString());
            QVERIFY(f.window->isVisible());
        }
    }

    // The organisation name typed in the first definition is the one shown
    // when the installation names none.
    void theTypedOrganisationNameIsShown()
    {
        Fixture f;
        // The default installation names no organisation, so the name typed on the form is the one
        // to show.
        ApplyInstallation(f.session, DefaultInstallation());
        f.Open(QString());
        // The typed name contains a space. The menu label shows it without the space and with
        // ".专用" appended, as 340 checks.
        f.Type(sysdef::kUserName, QStringLiteral("某 单位"));
        f.Type(sysdef::kStoragePath, f.storage.path());
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        f.Close();
        QVERIFY(f.window.isNull());
        auto *name = f.menu->findChild<QLabel *>(QStringLiteral("YHname_0"));
        QCOMPARE(name->text(), QStringLiteral("某单位.专用"));
        // At the next start as well.
        f.Start();
        // Start reapplies the installation that names 示范单位, and that name takes precedence over
        // the saved one.
        QCOMPARE(f.menu->findChild<QLabel *>(QStringLiteral("YHname_0"))->text(),
                 QStringLiteral("示范单位.专用")); // the installation's name wins
        ApplyInstallation(f.session, DefaultInstallation());
        // Reloading the menu under the default installation falls back to the name saved in the
        // record.
        QVERIFY(f.menu->Load());
        QCOMPARE(f.menu->findChild<QLabel *>(QStringLiteral("YHname_0"))->text(),
                 QStringLiteral("某单位.专用"));
    }

    // The notice box holds the stored notice, so a save for any other change
    // keeps it; and a stored path shows its beginning, not its padding.
    void theStoredNoticeAndPathAreShown()
    {
        Fixture f;
        f.Open(QString());
        f.Type(sysdef::kStoragePath, f.storage.path());
        auto *notice = f.window->findChild<QPlainTextEdit *>(QStringLiteral("Text14"));
        // Sets the notice directly, without key events, as the stored text for the checks below.
        notice->setPlainText(QStringLiteral("欢迎光临"));
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        f.Close();
        const QString data = QDir(f.storage.path()).filePath(QStringLiteral("KQ_Base"));
        const QByteArray stored = QByteArray("\"") + EncodeText(QStringLiteral("欢迎光临")) + "\"\r\n";
        // After the first save the notice file holds exactly the quoted, encoded notice plus CR
        // LF.
        QCOMPARE(QFile(QDir(data).filePath(QStringLiteral("KQ_GS.DAT"))).size(), stored.size());

        // What the running program holds is not the notice: empty after a
        // start, the terminal's doubled and rotated marquee after a visit.
        for (const QString &running : {QString(), QStringLiteral("光临  欢迎光临  欢迎")}) {
            f.Start();
            f.session.noticeText = running;
            // No password was typed on the first save, so the one the form offered, 80417, opens
            // the gate.
            f.Open(QStringLiteral("80417"));
            notice = f.window->findChild<QPlainTextEdit *>(QStringLiteral("Text14"));
            QCOMPARE(notice->toPlainText(), QStringLiteral("欢迎光临"));
            // The cursor at position 0 keeps the start of a long stored path in view instead of
            // its trailing padding.
            QCOMPARE(f.Box(sysdef::kStoragePath)->cursorPosition(), 0);
            QVERIFY(f.Box(sysdef::kStoragePath)->text().startsWith(f.storage.path()));
            // Changing only the cutoff day and saving must write the notice file unchanged.
            f.Type(sysdef::kCutoffDay, QStringLiteral("20"));
            QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
            f.Close();
            QVERIFY2(f.prompter.warnings.isEmpty(), qPrintable(f.prompter.warnings.join(u'|')));
            QFile gs(QDir(data).filePath(QStringLiteral("KQ_GS.DAT")));
            QVERIFY(gs.open(QIODevice::ReadOnly));
            QCOMPARE(gs.readAll(), stored);
        }
    }

    // Camera "否" with a grace of 0 comes back as "否".
    void cameraOffWithNoGraceComesBack()
    {
        Fixture f;
        f.Open(QString());
        f.Type(sysdef::kStoragePath, f.storage.path());
        // A grace of 0 together with the "否" choice must come back after a restart as both "0" and
        // "否".
        f.Type(sysdef::kGrace, QStringLiteral("0"));
        f.window->findChild<QRadioButton *>(QStringLiteral("Option1_1"))->click();
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        f.Close();
        f.Start();
        f.Open(QStringLiteral("80417"));
        QVERIFY(f.window->findChild<QRadioButton *>(QStringLiteral("Option1_1"))->isChecked());
        QCOMPARE(f.Box(sysdef::kGrace)->text(), QStringLiteral("0"));
    }

    // Every refused save puts the cursor in the box at fault, its text
    // selected; letters in number boxes are refused, not stored as 0.
    void aRefusedSavePointsAtItsBox_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Each row gives the box, the bad text typed into it and the one warning expected; letters
        // in number boxes must give the format warning.
        QTest::newRow("grace") << int(sysdef::kGrace) << QStringLiteral("ten") << SysDefFormatMessage();
        QTest::newRow("port") << int(sysdef::kReaderPort) << QStringLiteral("COM1") << SysDefFormatMessage();
        QTest::newRow("shutdown") << int(sysdef::kShutdown) << QStringLiteral("x") << SysDefFormatMessage();
        QTest::newRow("rest days in words")
            << int(sysdef::kRestDays) << QStringLiteral("六,日") << SysDefWeekdayMessage();
        QTest::newRow("cutoff") << int(sysdef::kCutoffDay) << QStringLiteral("40") << SysDefCutoffMessage();
        QTest::newRow("time") << int(sysdef::kMorningOff) << QStringLiteral("12.00") << SysDefFormatMessage();
        // 11:00 for the afternoon start is refused against the morning times with the times
        // warning.
        QTest::newRow("order") << int(sysdef::kAfternoonOn) << QStringLiteral("11:00")
                               << SysDefTimesMessage();
        QTest::newRow("path") << int(sysdef::kStoragePath) << QStringLiteral("nowhere")
                              << SysDefFormatMessage();
        // A database name made only of spaces counts as blank.
        QTest::newRow("database") << int(sysdef::kDatabaseName) << QStringLiteral(" ")
                                  << SysDefDatabaseMessage();
    }

    void aRefusedSavePointsAtItsBox()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Fixture f;
        f.Open(QString());
        f.Type(sysdef::kStoragePath, f.storage.path());
        f.Type(box, text);
        // Focus is placed on the save button first, so the test proves that the window moves focus
        // to the faulty box.
        f.Button("Command2")->setFocus();
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        QCOMPARE(f.prompter.warnings, QStringList{message});
        QCOMPARE(f.window->focusWidget(), f.Box(box));
        // The whole text is selected; the non-empty check below keeps this comparison from passing
        // on an empty box.
        QCOMPARE(f.Box(box)->selectedText(), f.Box(box)->text());
        QVERIFY(!f.Box(box)->text().isEmpty());
        // A refused save writes nothing to the record.
        QCOMPARE(f.program.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));
    }

    void refusedSaveKeepsTheWindowOpen_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Whether the KQ_Base folder exists after the refusal. Cutoff and database errors are
        // refused before any folder is made; rest-day, time-order and empty-time errors are
        // refused after.
        QTest::addColumn<bool>("foldersMade");
        // A cutoff of 1 is refused as well as 40.
        QTest::newRow("cutoff 1") << int(sysdef::kCutoffDay) << QStringLiteral("1") << SysDefCutoffMessage()
                                  << false;
        QTest::newRow("blank database")
            << int(sysdef::kDatabaseName) << QStringLiteral("  ") << SysDefDatabaseMessage() << false;
        QTest::newRow("rest day 7") << int(sysdef::kRestDays) << QStringLiteral("7") << SysDefWeekdayMessage()
                                    << true;
        QTest::newRow("times out of order")
            << int(sysdef::kAfternoonOn) << QStringLiteral("11:00") << SysDefTimesMessage() << true;
        // QString() leaves the box empty after Type clears it.
        QTest::newRow("empty time") << int(sysdef::kAfternoonOff) << QString() << SysDefFormatMessage()
                                    << true;
    }

    void refusedSaveKeepsTheWindowOpen()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, foldersMade);
        Fixture f;
        f.Open(QString());
        f.Type(sysdef::kStoragePath, f.storage.path());
        f.Type(box, text);
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        QCOMPARE(f.prompter.warnings, QStringList{message});
        QVERIFY(f.window && f.window->isVisible());
        // The terminal entry stays off: the refused save defined nothing.
        QVERIFY(!f.menu->Entry(MenuState::Terminal)->isEnabled());
        QCOMPARE(f.program.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));
        QCOMPARE(QFileInfo(QDir(f.storage.path()).filePath(QStringLiteral("KQ_Base"))).isDir(), foldersMade);
        // After a refused database name the box must stay editable so it can be corrected.
        if (box == sysdef::kDatabaseName)
            QVERIFY(f.Box(box)->isEnabled());
    }

    void resetAndHelp()
    {
        Fixture f;
        f.Open(QString());
        f.Type(sysdef::kStoragePath, f.storage.path());
        QTest::mouseClick(f.Button("Command2"), Qt::LeftButton);
        f.Close();
        // The window is reopened from the same menu, with no restart.
        f.Open(QStringLiteral("80417")); // the password the form offered
        auto *notice = f.window->findChild<QPlainTextEdit *>(QStringLiteral("Text14"));
        notice->setPlainText(QStringLiteral("kept"));
        // Option2 is a push button that resets the data.
        QTest::mouseClick(f.window->findChild<QPushButton *>(QStringLiteral("Option2")), Qt::LeftButton);
        QVERIFY(f.prompter.warnings.isEmpty());
        const QString data = QDir(f.storage.path()).filePath(QStringLiteral("KQ_Base"));
        QFile jl(QDir(data).filePath(QStringLiteral("KQ_JL.DAT")));
        QVERIFY(jl.open(QIODevice::ReadOnly));
        const QByteArray header = jl.readAll();
        // After the reset, KQ_JL.DAT is a 3500-byte header starting with "0" padded to 10 bytes,
        // then a double 0.0 at offset 10.
        QCOMPARE(header.size(), 3500);
        QCOMPARE(header.left(10), QByteArray("0         "));
        QCOMPARE(GetF64(header, 10), 0.0);
        QFile gs(QDir(data).filePath(QStringLiteral("KQ_GS.DAT")));
        QVERIFY(gs.open(QIODevice::ReadOnly));
        // The reset writes a quoted single space as the notice file but leaves the text in the
        // window's notice box alone.
        QCOMPARE(gs.readAll(), QByteArray("\" \"\r\n"));
        QCOMPARE(notice->toPlainText(), QStringLiteral("kept"));

        // With the start-up tips setting at "0", help opens no ZELK_SM child.
        f.settings.values.insert(QStringLiteral("Options/在启动时显示提示"), QStringLiteral("0"));
        QTest::mouseClick(f.Button("Command1_0"), Qt::LeftButton);
        QVERIFY(!f.window->findChild<QWidget *>(QStringLiteral("ZELK_SM")));
        f.settings.values.clear();
        // With the setting cleared, help shows the ZELK_SM tips as a child of the window, and the
        // window stays enabled.
        QTest::mouseClick(f.Button("Command1_0"), Qt::LeftButton);
        QWidget *tips = f.window->findChild<QWidget *>(QStringLiteral("ZELK_SM"));
        QVERIFY(tips && tips->isVisible());
        QVERIFY(f.window->isEnabled());
    }

    // "COM" stays clear of its box and three lines of the notice are in
    // view, at the design size and in full screen.
    void captionsAndNoticeHaveRoom()
    {
        // Checked at the design size and in full screen.
        for (bool full : {false, true}) {
            Fixture f;
            f.session.fullScreenMode = full;
            f.Open(QString());
            QLabel *com = nullptr;
            for (QLabel *l : f.window->findChildren<QLabel *>()) {
                if (l->text().endsWith(QStringLiteral("COM")))
                    com = l;
            }
            QVERIFY(com);
            const int textEnd = com->x() + com->fontMetrics().horizontalAdvance(com->text());
            // The reader port box starts at least 2 pixels past the rendered end of the caption
            // ending in "COM".
            QVERIFY2(f.Box(sysdef::kReaderPort)->x() >= textEnd + 2,
                     qPrintable(QStringLiteral("%1 %2").arg(f.Box(sysdef::kReaderPort)->x()).arg(textEnd)));
            // The reader port and cutoff day boxes share a right edge.
            QCOMPARE(f.Box(sysdef::kReaderPort)->geometry().right(),
                     f.Box(sysdef::kCutoffDay)->geometry().right());
            auto *notice = f.window->findChild<QPlainTextEdit *>(QStringLiteral("Text14"));
            // Visible text height is the viewport height less the document margin at top and
            // bottom; it must hold three line spacings.
            const int lines = notice->viewport()->height() - 2 * int(notice->document()->documentMargin());
            QVERIFY2(lines >= 3 * notice->fontMetrics().lineSpacing(),
                     qPrintable(QStringLiteral("%1 %2").arg(lines).arg(notice->fontMetrics().lineSpacing())));
        }
    }

    void scalesInFullScreenMode()
    {
        Fixture f;
        f.session.fullScreenMode = true;
        f.Open(QString());
        const QSize screen = f.window->screen()->geometry().size();
        // Twips converts the design width to pixels; on a screen no wider than that, there is
        // nothing to scale up, so the test is skipped.
        if (screen.width() <= ui::Twips(10095))
            QSKIP("the screen is not wider than the window");
        // In full screen the window sits at the screen's origin and takes the whole screen size.
        QCOMPARE(f.window->pos(), QPoint(0, 0));
        QCOMPARE(f.window->size(), screen);
        QVERIFY(f.session.scaleX > 1.0);
        // Fonts scale with the width factor, e.g. the 9-point design font becomes 9 × scaleX
        // points.
        QCOMPARE(f.Box(0)->font().pointSizeF(), 9 * f.session.scaleX);
    }
};

KQ_WINDOW_TEST_MAIN(SysDefWindowTest)
#include "test_sysdef_window.moc"
