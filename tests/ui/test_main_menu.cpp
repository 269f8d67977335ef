#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "ui/common/Twips.h"
#include "ui/shell/MainMenu.h"

#include <QGuiApplication>
#include <QLabel>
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
    struct Fixture
    {
        test::TempDir dir;
        test::FakeClock clock;
        test::FakePrompter prompter;
        Session session;
        std::unique_ptr<ui::MainMenu> menu;
        QList<QPointer<QWidget>> opened;

        explicit Fixture(const QList<int> &withWindows = {2, 3, 4, 5, 6}) { Start(withWindows); }
        void Start(const QList<int> &withWindows)
        {
            session = Session();
            session.programDir = dir.path();
            session.clock = &clock;
            session.prompter = &prompter;
            menu = std::make_unique<ui::MainMenu>(session);
            for (int caller : withWindows) {
                menu->SetWindowOpener(caller, [this](Session &, QWidget *mainMenu) {
                    auto *w = new QWidget;
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    mainMenu->setEnabled(false);
                    opened.append(w);
                    return w;
                });
            }
        }
        ~Fixture()
        {
            for (const QPointer<QWidget> &w : opened)
                delete w;
        }
        QStringList EnabledEntries() const
        {
            QStringList names;
            for (int caller = 2; caller <= 6; ++caller) {
                if (menu->Entry(caller)->isEnabled())
                    names.append(menu->Entry(caller)->text());
            }
            return names;
        }
    };

    static void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static void MoveOver(QWidget *w)
    {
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
    void firstStartOffersOnlyTheSystemDefinition()
    {
        Fixture f;
        QVERIFY(f.menu->Load());
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        QCOMPARE(f.dir.read(QStringLiteral("SYS_KQ.DAT")), QByteArray(214, '\0'));
        QVERIFY(f.session.dataDir.isEmpty());
        QCOMPARE(f.session.monthDays[2], 28); // 2023

        f.Start({2, 3, 4, 5, 6});
        QVERIFY(f.menu->Load());
        QCOMPARE(f.EnabledEntries().size(), 5);
        QCOMPARE(f.session.dataDir, QString(QDir::separator()));
    }

    void entriesWithoutTheirWindowStayDisabled()
    {
        Fixture f({6});
        f.dir.write(QStringLiteral("SYS_KQ.DAT"), QByteArray(214, '\0'));
        QVERIFY(f.menu->Load());
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        f.menu->EnableAllEntries();
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
    }

    void showsTheInstallation()
    {
        Fixture f;
        f.session.orgName = QStringLiteral("示范单位");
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
        f.dir.write(QStringLiteral("SYS_KQ.DAT"), QByteArray(214, '\0'));
        QVERIFY(f.menu->Load());
        Click(f.menu->Entry(5, true));
        QCOMPARE(f.prompter.beeps, 1);
        QVERIFY(f.opened.isEmpty());
        Click(f.menu->Entry(5));
        QCOMPARE(f.session.gateCaller, 5);
        QCOMPARE(f.opened.size(), 1);
        QVERIFY(f.opened[0]->isVisible());
        // One function window at a time: the disabled menu opens nothing more.
        Click(f.menu->Entry(3));
        QCOMPARE(f.opened.size(), 1);
    }

    void hoverColours()
    {
        Fixture f;
        f.dir.write(QStringLiteral("SYS_KQ.DAT"), QByteArray(214, '\0'));
        QVERIFY(f.menu->Load());
        const QColor normal = Colour(f.menu->Entry(2));
        QCOMPARE(normal, QColor(255, 224, 192));
        MoveOver(f.menu->Entry(3));
        MoveOver(f.menu->Entry(6));
        QCOMPARE(Colour(f.menu->Entry(3)), QColor(150, 200, 250));
        QCOMPARE(Colour(f.menu->Entry(6)), QColor(250, 150, 0));
        auto *userNo = f.menu->findChild<QLabel *>(QStringLiteral("UserNo"));
        MoveOver(userNo);
        QVERIFY(userNo->font().bold());
        QCOMPARE(Colour(userNo), QColor(200, 50, 50));
        MoveOver(f.menu->findChild<QWidget *>(QStringLiteral("Image1")));
        for (int caller = 2; caller <= 6; ++caller)
            QCOMPARE(Colour(f.menu->Entry(caller)), normal);
        QVERIFY(!userNo->font().bold());
        QCOMPARE(Colour(userNo), QColor(Qt::black));
    }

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
        f.session.programDir = f.dir.file(QStringLiteral("missing/deeper"));
        QVERIFY(!f.menu->Load());
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY(f.prompter.warnings[0].startsWith(QStringLiteral("系统错误")));
    }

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
        auto *name = f.menu->findChild<QLabel *>(QStringLiteral("YHname_0"));
        QCOMPARE(name->pos(), QPoint(r(w / 2.9), r(h / 2.2)));
        QCOMPARE(name->font().pointSizeF(), 12 * sx);
        QCOMPARE(f.menu->findChild<QLabel *>(QStringLiteral("UserNo"))->pos(),
                 QPoint(r(w / 2.6), r(h / 1.9)));
        const double step = 1.3 * f.menu->Entry(3)->width();
        for (int k = 0; k < 5; ++k) {
            QCOMPARE(f.menu->Entry(k + 2)->pos(), QPoint(r(w / 6 + k * step), r(h / 1.5)));
            QCOMPARE(f.menu->Entry(k + 2, true)->pos(),
                     QPoint(r(w / 6 + k * step) + ui::Twips(20), r(h / 1.5) + ui::Twips(20)));
            QCOMPARE(f.menu->Entry(k + 2)->font().pointSizeF(), 11 * sx);
        }

        // Once per run: the hot-spot is gone.
        const QRect after = exitSpot->geometry();
        f.menu->SwitchToFullScreen();
        QCOMPARE(exitSpot->geometry(), after);
    }
};

QTEST_MAIN(MainMenuTest)
#include "test_main_menu.moc"
