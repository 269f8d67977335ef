/*
 * Drives the main menu through a Fixture that builds a Session over a temporary program directory,
 * with a fake clock and prompter, and registers a window opener for each chosen menu entry. Each
 * opener builds a plain widget that deletes itself on close, disables the menu and records the
 * widget in opened. When gated is set, the opener also puts a PasswordGate in front of the widget
 * and keeps it in gates, keyed by window. Tests call Start again after changing the directory so
 * that a fresh MainMenu reads it, and they call Load before touching any entry.
 */
#include "core/records/SysParam.h"
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/WindowTestMain.h"
#include "ui/common/Twips.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/PasswordGate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace kq;

class MainMenuTest final : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order of declaration, so menu and session go before the
    // clock, prompter and directory that session points to.
    struct Fixture
    {
        test::TempDir dir;
        test::FakeClock clock;
        test::FakePrompter prompter;
        Session session;
        std::unique_ptr<ui::MainMenu> menu;
        QList<QPointer<QWidget>> opened;

        // Defaults to every menu window, so each entry gets an opener; passing fewer leaves the
        // other entries with none.
        explicit Fixture(const QList<MenuState> &withWindows = AllWindows()) { Start(withWindows); }
        static QList<MenuState> AllWindows() { return {kMenuWindows.begin(), kMenuWindows.end()}; }
        void Start(const QList<MenuState> &withWindows)
        {
            // Start may run again: reassigning session and replacing menu discards the previous
            // MainMenu, so the next Load reads the directory afresh, while widgets already in
            // opened are kept.
            session = Session();
            session.programDir = dir.path();
            session.clock = &clock;
            session.prompter = &prompter;
            menu = std::make_unique<ui::MainMenu>(session);
            for (MenuState caller : withWindows) {
                // caller is captured by value so each opener knows its entry; s.menuState ==
                // caller holds only when the menu itself opened this window under that entry.
                menu->SetWindowOpener(caller, [this, caller](Session &s, QWidget *mainMenu) {
                    auto *w = new QWidget;
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    // Disabling the menu is what lets a later click on another entry open nothing,
                    // as aClickOpensTheWindowAndAShadowOnlyBeeps checks.
                    mainMenu->setEnabled(false);
                    opened.append(w);
                    // As the function windows do: all but the terminal ask
                    // for the password when the menu opened them.
                    if (gated && caller != MenuState::Terminal && s.menuState == caller)
                        gates.insert(w, ui::PasswordGate::Open(s, w, mainMenu));
                    return w;
                });
            }
        }
        // Read each time an opener runs, not when Start registers it.
        bool gated = false;
        // A QPointer turns null once its gate is deleted, so GateOf then returns null for that
        // window.
        QMap<QWidget *, QPointer<ui::PasswordGate>> gates;
        // A record that names a data directory, as a save leaves it (with the
        // directory made): every entry is usable.
        void Define()
        {
            // The bytes come from ToBytes, so the file has the layout that Load reads; the test
            // then expects dataDir to be the storage path joined with the database name.
            SysParamRecord r;
            r.databaseName = QStringLiteral("KQ_Base");
            r.storagePath = dir.path();
            r.readerPort = 1;
            dir.write(QStringLiteral("SYS_KQ.DAT"), r.ToBytes());
            QDir(dir.path()).mkpath(QStringLiteral("KQ_Base"));
        }
        // The open gate in front of `window`.
        ui::PasswordGate *GateOf(QWidget *window) const { return gates.value(window).data(); }
        // Counts every visible PasswordGate among the application's top-level widgets, including
        // ones not kept in gates.
        static int OpenGates()
        {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                n += qobject_cast<ui::PasswordGate *>(w) && w->isVisible() ? 1 : 0;
            return n;
        }
        // QVERIFY here returns only from Answer, so a null gate is recorded as a failure and the
        // calling test goes on.
        static void Answer(ui::PasswordGate *gate, const QString &typed)
        {
            QVERIFY(gate);
            auto *box = gate->findChild<QLineEdit *>(QStringLiteral("Text0"));
            // Clearing first keeps an answer from being appended to an earlier wrong one.
            box->clear();
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
            // Widgets queued for deletion by the answer are deleted now, so QPointers to them are
            // null before the caller checks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ~Fixture()
        {
            // Windows already deleted on close have null QPointers, and deleting null does
            // nothing.
            for (const QPointer<QWidget> &w : opened)
                delete w;
        }
        QStringList EnabledEntries() const
        {
            // Texts come in kMenuWindows order, so comparisons depend on that order.
            QStringList names;
            for (MenuState caller : kMenuWindows) {
                if (menu->Entry(caller)->isEnabled())
                    names.append(menu->Entry(caller)->text());
            }
            return names;
        }
    };

    static void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static void MoveOver(QWidget *w)
    {
        // A synthetic move with no button held, sent straight to the widget, runs the hover
        // handling without a real cursor.
        QMouseEvent move(QEvent::MouseMove, QPointF(w->rect().center()),
                         w->mapToGlobal(QPointF(w->rect().center())), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }
    static QColor Colour(const QLabel *l)
    {
        return l->palette().color(QPalette::Active, QPalette::WindowText);
    }

private Q_SLOTS:
    // Load on an empty directory leaves a zero-filled SYS_KQ.DAT and no data directory, yet still
    // fills the month table.
    void firstStartOffersOnlyTheSystemDefinition()
    {
        Fixture f;
        QVERIFY(f.menu->Load());
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        QCOMPARE(f.dir.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));
        QVERIFY(f.session.dataDir.isEmpty());
        QCOMPARE(f.session.monthDays[2], 28); // 2023

        // A first run left without a save defines nothing: the blank record
        // must not open the entries nor make the root the data directory.
        f.Start(Fixture::AllWindows());
        QVERIFY(f.menu->Load());
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        QVERIFY(f.session.dataDir.isEmpty());

        f.Define();
        f.Start(Fixture::AllWindows());
        QVERIFY(f.menu->Load());
        // All five entries open once the record names a data directory that exists.
        QCOMPARE(f.EnabledEntries().size(), 5);
        QCOMPARE(f.session.dataDir, f.dir.path() + QDir::separator() + QStringLiteral("KQ_Base"));
    }

    // After a refused password the menu is usable again; choosing the same
    // entry brings its window forward and never builds a second copy.
    void aLoadedWindowComesForwardInsteadOfASecondCopy()
    {
        Fixture f;
        f.gated = true;
        f.Define();
        f.Start(Fixture::AllWindows());
        QVERIFY(f.menu->Load());
        // Set after Load on the session, so the gate reads it when it opens.
        f.session.sysParam.workPassword = QStringLiteral("Abc");
        QWidget *staff = f.menu->OpenEntry(MenuState::Staff);
        QVERIFY(staff);
        // A refused password leaves the gate open (OpenGates stays 1) but gives the menu back.
        Fixture::Answer(f.GateOf(staff), QStringLiteral("wrong"));
        QVERIFY(f.menu->isEnabled());
        // Both OpenEntry and a click on the entry must yield the same window, twice over.
        for (int again = 0; again < 2; ++again) {
            QCOMPARE(f.menu->OpenEntry(MenuState::Staff), staff);
            Click(f.menu->Entry(MenuState::Staff));
        }
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(Fixture::OpenGates(), 1);

        // Once it has gone, the entry builds a new one.
        Fixture::Answer(f.GateOf(staff), QString());
        QVERIFY(f.opened[0].isNull());
        QVERIFY(f.menu->OpenEntry(MenuState::Staff));
        QCOMPARE(f.opened.size(), 2);
    }

    // Each gate answers the window that asked, whatever was opened meanwhile.
    void eachGateAnswersTheWindowThatAsked()
    {
        Fixture f;
        f.gated = true;
        f.Define();
        f.Start(Fixture::AllWindows());
        QVERIFY(f.menu->Load());
        f.session.sysParam.workPassword = QStringLiteral("Abc");

        // A refused staff gate, then the terminal, then the right staff password.
        QWidget *staff = f.menu->OpenEntry(MenuState::Staff);
        Fixture::Answer(f.GateOf(staff), QStringLiteral("wrong"));
        QWidget *terminal = f.menu->OpenEntry(MenuState::Terminal);
        QVERIFY(terminal);
        // Opening the terminal moves the session's state to Terminal.
        QCOMPARE(f.session.menuState, MenuState::Terminal);
        // The staff gate accepts its password even though the state now names the terminal.
        Fixture::Answer(f.GateOf(staff), QStringLiteral("Abc"));
        QVERIFY(staff->isEnabled());
        QCOMPARE(f.session.menuState, MenuState::Terminal); // not passed: the terminal runs no absence pass
        QVERIFY(terminal->isVisible());

        // The terminal's own gate, refused; the staff entry is chosen again
        // and the system definition opened: the terminal keeps its state and
        // its gate still answers it alone.
        staff->close();
        // The opener never gates the terminal, so its gate is opened here by hand, with the state
        // it asks under.
        f.session.menuState = MenuState::TerminalAsksGate;
        ui::PasswordGate *terminalGate = ui::PasswordGate::Open(f.session, terminal, f.menu.get());
        Fixture::Answer(terminalGate, QStringLiteral("wrong"));
        QWidget *sysdef = f.menu->OpenEntry(MenuState::SysDef);
        QVERIFY(sysdef);
        // Opening another entry leaves the terminal's state as it was.
        QCOMPARE(f.session.menuState, MenuState::TerminalAsksGate);
        Fixture::Answer(terminalGate, QStringLiteral("Abc"));
        QCOMPARE(f.session.menuState, MenuState::TerminalGatePassed);
        // Passing the terminal's gate does not pass the system definition window's own gate.
        QVERIFY(!sysdef->isEnabled());
        Fixture::Answer(f.GateOf(sysdef), QStringLiteral("Abc"));
        QVERIFY(sysdef->isEnabled());
        QCOMPARE(f.session.menuState, MenuState::TerminalGatePassed);
    }

    void entriesWithoutTheirWindowStayDisabled()
    {
        // Only SysDef gets an opener, and the blank record is written before Load.
        Fixture f({MenuState::SysDef});
        f.dir.write(QStringLiteral("SYS_KQ.DAT"), QByteArray(214, '\0'));
        QVERIFY(f.menu->Load());
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        // EnableAllEntries still skips entries that have no opener.
        f.menu->EnableAllEntries();
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
    }

    // Both name labels get the organisation name with ".专用" appended, and the serial is trimmed: "
    // 0042 " becomes "User No: 0042".
    void showsTheInstallation()
    {
        Fixture f;
        f.session.installationOrgName = QStringLiteral("示范单位");
        f.session.userSerial = QStringLiteral("  0042 ");
        QVERIFY(f.menu->Load());
        for (const char *name : {"YHname_0", "YHname_1"})
            QCOMPARE(f.menu->findChild<QLabel *>(QString::fromLatin1(name))->text(),
                     QStringLiteral("示范单位.专用"));
        QCOMPARE(f.menu->findChild<QLabel *>(QStringLiteral("UserNo"))->text(),
                 QStringLiteral("User No: 0042"));
    }

    void aClickOpensTheWindowAndAShadowOnlyBeeps()
    {
        Fixture f;
        f.Define();
        QVERIFY(f.menu->Load());
        // Entry(caller, true) is the entry's shadow label: a click on it beeps once and opens
        // nothing.
        Click(f.menu->Entry(MenuState::Staff, true));
        QCOMPARE(f.prompter.beeps, 1);
        QVERIFY(f.opened.isEmpty());
        Click(f.menu->Entry(MenuState::Staff));
        QCOMPARE(f.session.menuState, MenuState::Staff);
        QCOMPARE(f.opened.size(), 1);
        QVERIFY(f.opened[0]->isVisible());
        // One function window at a time: the disabled menu opens nothing more.
        Click(f.menu->Entry(MenuState::Processing));
        QCOMPARE(f.opened.size(), 1);
    }

    // At rest all entries share one colour, and each hovered entry takes its own. Moving from
    // Processing to SysDef leaves Processing coloured, and only moving over Image1 resets the
    // entries and the user number.
    void hoverColours()
    {
        Fixture f;
        f.Define();
        QVERIFY(f.menu->Load());
        const QColor normal = Colour(f.menu->Entry(MenuState::Terminal));
        QCOMPARE(normal, QColor(255, 224, 192));
        MoveOver(f.menu->Entry(MenuState::Processing));
        MoveOver(f.menu->Entry(MenuState::SysDef));
        QCOMPARE(Colour(f.menu->Entry(MenuState::Processing)), QColor(150, 200, 250));
        QCOMPARE(Colour(f.menu->Entry(MenuState::SysDef)), QColor(250, 150, 0));
        auto *userNo = f.menu->findChild<QLabel *>(QStringLiteral("UserNo"));
        MoveOver(userNo);
        QVERIFY(userNo->font().bold());
        QCOMPARE(Colour(userNo), QColor(200, 50, 50));
        MoveOver(f.menu->findChild<QWidget *>(QStringLiteral("Image1")));
        for (MenuState caller : kMenuWindows)
            QCOMPARE(Colour(f.menu->Entry(caller)), normal);
        QVERIFY(!userNo->font().bold());
        QCOMPARE(Colour(userNo), QColor(Qt::black));
    }

    // The about window is a child of the menu named ZELK_BQ and shows the dataDir set after Load.
    void userNumberOpensTheAboutWindow()
    {
        Fixture f;
        QVERIFY(f.menu->Load());
        f.session.dataDir = QStringLiteral("/srv/kq/KQ_Base");
        Click(f.menu->findChild<QWidget *>(QStringLiteral("UserNo")));
        QWidget *about = f.menu->findChild<QWidget *>(QStringLiteral("ZELK_BQ"));
        QVERIFY(about && about->isVisible());
        QVERIFY(
            about->findChild<QLabel *>(QStringLiteral("AboutDataDir"))->text().contains(f.session.dataDir));
        QVERIFY(!about->findChild<QLabel *>(QStringLiteral("AboutLicence"))->text().isEmpty());
    }

    // A click on Image2 emits exitRequested once, and closing the menu emits it a second time.
    void exitHotSpotEndsTheProgram()
    {
        Fixture f;
        QVERIFY(f.menu->Load());
        QSignalSpy exit(f.menu.get(), &ui::MainMenu::exitRequested);
        Click(f.menu->findChild<QWidget *>(QStringLiteral("Image2")));
        QCOMPARE(exit.count(), 1);
        // Closed by the desktop, it ends the program too rather than hiding.
        f.menu->close();
        QCOMPARE(exit.count(), 2);
    }

    void startUpFailureIsReported()
    {
        Fixture f;
        // A program directory under a path that does not exist makes Load fail.
        f.session.programDir = f.dir.file(QStringLiteral("missing/deeper"));
        QVERIFY(!f.menu->Load());
        QCOMPARE(f.prompter.warnings.size(), 1);
        // Exactly one warning, beginning with "系统错误".
        QVERIFY(f.prompter.warnings[0].startsWith(QStringLiteral("系统错误")));
    }

    // A double click on Image3 fills the screen and scales by screen size over the picture's
    // design size. On a 1920×1080 screen the exit spot sits at round(1920/2.8)=686,
    // round(1080/4)=270; the name at y=round(1080/2.2)=491; the user number at y=568; and the
    // entries' band middle at 1080*3630/4980≈787.2.
    void fullScreenSwitch()
    {
        Fixture f;
        QVERIFY(f.menu->Load());
        auto *hotSpot = f.menu->findChild<QWidget *>(QStringLiteral("Image3"));
        auto *exitSpot = f.menu->findChild<QWidget *>(QStringLiteral("Image2"));
        const QSize exitDesign = exitSpot->size();
        const QSize pictureDesign = f.menu->findChild<QWidget *>(QStringLiteral("Image1"))->size();
        QTest::mouseDClick(hotSpot, Qt::LeftButton, {}, hotSpot->rect().center());

        const QSize screen = f.menu->screen()->geometry().size();
        QVERIFY(f.session.fullScreenMode);
        QVERIFY(!f.session.layoutScaled);
        QVERIFY(hotSpot->isHidden());
        QCOMPARE(f.menu->geometry(), QRect(QPoint(0, 0), screen));
        QCOMPARE(f.menu->findChild<QWidget *>(QStringLiteral("Image1"))->geometry(),
                 QRect(QPoint(0, 0), screen));
        const double sx = double(screen.width()) / pictureDesign.width();
        const double sy = double(screen.height()) / pictureDesign.height();
        const double w = screen.width();
        const double h = screen.height();
        auto r = [](double v) { return int(std::lround(v)); };
        QCOMPARE(exitSpot->geometry(),
                 QRect(r(w / 2.8), r(h / 4), r(exitDesign.width() * sx), r(exitDesign.height() * sy)));
        // The name and the user number centred across the screen, the
        // entries in the middle of their band.
        auto *name = f.menu->findChild<QLabel *>(QStringLiteral("YHname_0"));
        auto *userNo = f.menu->findChild<QLabel *>(QStringLiteral("UserNo"));
        QVERIFY(qAbs(name->geometry().center().x() - screen.width() / 2) <= 1);
        QCOMPARE(name->y(), r(h / 2.2));
        QCOMPARE(name->font().pointSizeF(), 12 * sx);
        QVERIFY(qAbs(userNo->geometry().center().x() - screen.width() / 2) <= 1);
        QCOMPARE(userNo->y(), r(h / 1.9));
        const double step = 1.3 * f.menu->Entry(MenuState::Processing)->width();
        const double bandMiddle = h * 3630 / 4980;
        for (int k = 0; k < 5; ++k) {
            const MenuState caller = kMenuWindows[static_cast<size_t>(k)];
            QLabel *entry = f.menu->Entry(caller);
            // The entries start at w/6 (320 on a 1920-wide screen) and step by 1.3 entry widths.
            QCOMPARE(entry->x(), r(w / 6 + k * step));
            QVERIFY2(qAbs(entry->y() + entry->height() / 2.0 - bandMiddle) <= 1,
                     qPrintable(QString::number(entry->y())));
            // Each shadow keeps its offset of Twips(20) in both directions from its entry.
            QCOMPARE(f.menu->Entry(caller, true)->pos(), entry->pos() + QPoint(ui::Twips(20), ui::Twips(20)));
            QCOMPARE(entry->font().pointSizeF(), 11 * sx);
        }

        // Once per run: the hot-spot is gone.
        const QRect after = exitSpot->geometry();
        // A second switch changes nothing.
        f.menu->SwitchToFullScreen();
        QCOMPARE(exitSpot->geometry(), after);
    }
};

KQ_WINDOW_TEST_MAIN(MainMenuTest)
#include "test_main_menu.moc"
