// The first start on a definition copied from the old computer: its data
// directory is missing, the start says so and offers a folder dialog.
#include "core/records/Attendance.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/shell/Session.h"
#include "support/Fakes.h"
#include "support/OldOrganisation.h"
#include "support/WindowTestMain.h"
#include "ui/shell/MainMenu.h"
#include "ui/staff/StaffWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace kq;
using kq::test::OldOrganisation;

// Run through KQ_WINDOW_TEST_MAIN, so a parentless window left by any test fails the run.
class AdoptAtStartTest final : public QObject
{
    Q_OBJECT
private:
    // The organisation's SYS_KQ.DAT names D:\KQ\KQ_Base, which does not exist here, so every Start
    // meets a missing data folder until one is adopted.
    struct Fixture
    {
        OldOrganisation org;
        test::FakeClock clock{QDateTime(QDate(2024, 3, 27), QTime(9, 0))};
        test::FakePrompter prompter;
        Session session;
        std::unique_ptr<ui::MainMenu> menu;

        Fixture()
        {
            // One member with a status word set; the adoption tests check its year stamp
            // afterwards through YearOf(11).
            kq::AttendanceRecord a = OldOrganisation::Member(QStringLiteral("1001"));
            a.SetStatusWord(21, 11, 85);
            // Lower-case names, as the old computer may leave them; the adopted folder is later
            // expected to hold the upper-case names.
            org.WriteData({a}, QStringLiteral("rd_xx.dat"), QStringLiteral("kq_jl.dat"));
        }
        bool Start()
        {
            // The old menu goes before the session it was built on is replaced. Each opener
            // returns a plain QWidget, so no real window opens.
            menu.reset();
            session = Session();
            session.programDir = org.programDir();
            session.clock = &clock;
            session.prompter = &prompter;
            menu = std::make_unique<ui::MainMenu>(session);
            for (MenuState caller : kMenuWindows)
                menu->SetWindowOpener(caller, [](Session &, QWidget *) { return new QWidget; });
            return menu->Load();
        }
        // The texts of the enabled entries in kMenuWindows order, for comparing with AllEntries.
        QStringList EnabledEntries() const
        {
            QStringList names;
            for (MenuState caller : kMenuWindows) {
                if (menu->Entry(caller)->isEnabled())
                    names.append(menu->Entry(caller)->text());
            }
            return names;
        }
    };

    static const QStringList &AllEntries()
    {
        static const QStringList all = {QStringLiteral("每日登录"), QStringLiteral("考勤处理"),
                                        QStringLiteral("汇总打印"), QStringLiteral("员工记录"),
                                        QStringLiteral("系统定义")};
        return all;
    }

private Q_SLOTS:
    void answeredFolderIsAdopted()
    {
        Fixture f;
        // The scripted folder is the answer to the folder dialog.
        f.prompter.folders.push_back(f.org.folder());
        QVERIFY(f.Start());

        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY(f.prompter.warnings[0].contains(QStringLiteral("D:\\KQ\\KQ_Base")));
        QVERIFY(f.prompter.warnings[0].contains(QStringLiteral("不存在")));
        QCOMPARE(f.prompter.folderTitles.size(), 1);
        QCOMPARE(f.EnabledEntries(), AllEntries());
        QCOMPARE(f.session.dataDir, QDir::toNativeSeparators(f.org.folder()));
        const SysParamRecord stored = SysParamRecord::FromBytes(f.org.SysOnDisk());
        QCOMPARE(DataDirOf(stored), QDir::toNativeSeparators(f.org.folder()));
        QVERIFY(QFileInfo::exists(f.org.InFolder(QStringLiteral("KQ_JL.DAT"))));
        QVERIFY(QFileInfo::exists(f.org.InFolder(QStringLiteral("RD_XX.DAT"))));
        // A copy of the attendance file is kept under this name before the adoption writes to it.
        QVERIFY(QFileInfo::exists(f.org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption"))));
        AttendanceFile file(f.session.dataDir);
        QVERIFY(file.OpenReadOnly().ok());
        QCOMPARE(file.Read(2).YearOf(11), 2023);

        // The next start finds its data and asks nothing.
        f.prompter.warnings.clear();
        QVERIFY(f.Start());
        QVERIFY(f.prompter.warnings.isEmpty());
        QCOMPARE(f.prompter.folderTitles.size(), 1);
        QCOMPARE(f.EnabledEntries(), AllEntries());
    }

    // The folder queue is empty, so the dialog answers with an empty string, which counts as
    // cancel. Only the definition entry stays enabled, and SYS_KQ.DAT and the folder listing are
    // unchanged.
    void cancelChangesNothing()
    {
        Fixture f;
        const QStringList files = QDir(f.org.folder()).entryList(QDir::Files, QDir::Name);
        QVERIFY(f.Start());

        QCOMPARE(f.prompter.warnings.size(), 1);
        QCOMPARE(f.prompter.folderTitles.size(), 1);
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        QCOMPARE(f.org.SysOnDisk(), f.org.sysBytes);
        QCOMPARE(QDir(f.org.folder()).entryList(QDir::Files, QDir::Name), files);
    }

    // Both KQ_JL.DAT and kq_jl.dat exist. The second warning names the lower-case one, and nothing
    // is written.
    void refusedFolderIsExplainedAndChangesNothing()
    {
        Fixture f;
        // The same file under two letter cases: which one is the data?
        OldOrganisation::WriteFile(f.org.InFolder(QStringLiteral("KQ_JL.DAT")), QByteArray(3500, '\0'));
        const QStringList files = QDir(f.org.folder()).entryList(QDir::Files, QDir::Name);
        f.prompter.folders.push_back(f.org.folder());
        QVERIFY(f.Start());

        QCOMPARE(f.prompter.warnings.size(), 2);
        QVERIFY(f.prompter.warnings[1].contains(QStringLiteral("kq_jl.dat")));
        QCOMPARE(f.EnabledEntries(), QStringList{QStringLiteral("系统定义")});
        QCOMPARE(f.org.SysOnDisk(), f.org.sysBytes);
        QCOMPARE(QDir(f.org.folder()).entryList(QDir::Files, QDir::Name), files);
    }

    void staffWindowStampsRecordsCarriedOverFirst()
    {
        // Pointed at the folder by hand, without an adoption: the first
        // window that writes attendance records stamps them.
        OldOrganisation org;
        kq::AttendanceRecord a = OldOrganisation::Member(QStringLiteral("1001"));
        a.SetStatusWord(21, 11, 85);
        org.WriteData({a, OldOrganisation::Member(QStringLiteral("1002"))});
        const QByteArray before = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT")));
        test::FakeClock clock{QDateTime(QDate(2024, 3, 27), QTime(9, 0))};
        test::FakePrompter prompter;
        Session session;
        session.programDir = org.programDir();
        // The window gets a session filled by hand, with no Start and no adoption, and a fake
        // serial link if it asks for one.
        session.sysParam = SysParamRecord::FromBytes(org.sysBytes);
        session.sysParamPresent = kSysParamLength;
        session.dataDir = org.folder();
        session.clock = &clock;
        session.prompter = &prompter;
        session.makeSerialLink = [] { return std::unique_ptr<SerialLink>(new test::FakeSerialLink); };
        QWidget mainMenu;
        QPointer<ui::StaffWindow> window = new ui::StaffWindow(session, &mainMenu);
        window->show();

        QVERIFY(prompter.warnings.isEmpty());
        AttendanceFile file(org.folder());
        QVERIFY(file.OpenReadOnly().ok());
        // Record 2 carries a status word and is stamped 2023; record 3 has none and keeps year 0.
        // The copy holds the bytes from before the stamping.
        QCOMPARE(file.Read(2).YearOf(11), 2023);
        QCOMPARE(file.Read(3).YearOf(11), 0);
        QCOMPARE(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption"))),
                 before);
        // The window is deleted before its parent goes; the QPointer would be null if the window
        // had already deleted itself.
        delete window.data();
    }
};

KQ_WINDOW_TEST_MAIN(AdoptAtStartTest)
#include "test_adopt_at_start.moc"
