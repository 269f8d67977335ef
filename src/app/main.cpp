#include "backup/Backup.h"
#include "core/log/FileLog.h"
#include "core/ports/Clock.h"
#include "core/shell/Installation.h"
#include "core/shell/ProgramDir.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "platform/camera/QtCamera.h"
#include "platform/printing/QtPrintTarget.h"
#include "platform/prompter/QtPrompter.h"
#include "platform/serial/QtSerialLink.h"
#include "platform/settings/QtSettings.h"
#include "platform/shutdown/SystemShutdown.h"
#include "platform/sound/QtSoundPlayer.h"
#include "ui/common/FirstFrame.h"
#include "ui/common/Fonts.h"
#include "ui/processing/ProcessingWindow.h"
#include "ui/shell/MainMenu.h"
#include "ui/staff/StaffWindow.h"
#include "ui/summary/SummaryWindow.h"
#include "ui/sysdef/SysDefWindow.h"
#include "ui/terminal/ClockInWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

// Qt's own dialogs and buttons in Chinese.
void InstallChineseTranslation(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The application name stays the executable's: the instance lock compares
    // the two to tell a live holder from a dead one.
    QApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(kq::ui::SongFont(9));
    InstallChineseTranslation(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("考勤管理系统"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("程序目录（SYS_KQ.DAT、kq.ini 所在）；未给出时取环境变量 KQ_HOME，"
                       "再取 ~/.local/share/kq（程序旁有 portable 文件时为程序所在目录）。"),
        QStringLiteral("DIR"));
    parser.addOption(home);
    const QCommandLineOption terminal(
        QStringLiteral("terminal"),
        QStringLiteral("直接进入每日登录（打卡）窗口，供无人值守的打卡电脑使用。"));
    parser.addOption(terminal);
    parser.process(app);

    kq::Session session;
    const QString executableDir = QCoreApplication::applicationDirPath();
    session.programDir =
        kq::ChooseProgramDir(kq::CurrentProgramDirInputs(parser.value(home), executableDir)).path;
    session.shareDir = kq::InstalledShareDir(executableDir);

    // The program's own ports, chosen here once; the session starts with
    // ports that do nothing, so none is ever null. The camera follows once
    // the installation file has named one.
    kq::SystemClock clock;
    kq::platform::QtPrompter prompter;
    kq::platform::QtPrintTarget printTarget;
    kq::platform::QtSettings settings;
    kq::platform::QtSoundPlayer sound;
    kq::platform::SystemShutdown shutdown;
    session.clock = &clock;
    session.prompter = &prompter;
    session.printTarget = &printTarget;
    session.settings = &settings;
    session.sound = &sound;
    session.shutdown = &shutdown;
    session.makeSerialLink = [] { return std::make_unique<kq::platform::QtSerialLink>(); };

    // Made on first start, so a new user needs nothing but the program.
    if (!QDir().mkpath(session.programDir)) {
        session.prompter->Warn(QStringLiteral("系统错误，程序无法启动：\n无法建立程序目录 %1。")
                                   .arg(QDir::toNativeSeparators(session.programDir)));
        return 1;
    }
    // What goes wrong out of the user's sight (a camera, a picture that could
    // not be saved) is kept in kq.log beside the program.
    kq::FileLog::Install(QDir(session.programDir).filePath(QStringLiteral("kq.log")));

    kq::InstanceLock lock(session.programDir);
    switch (lock.Take()) {
    case kq::InstanceLock::Outcome::Taken:
        break;
    case kq::InstanceLock::Outcome::HeldByAnother:
        return 0; // another copy runs on this program directory
    case kq::InstanceLock::Outcome::Failed:
        session.prompter->Warn(QStringLiteral("系统错误，程序无法启动：\n无法在程序目录 %1 中建立锁文件。")
                                   .arg(QDir::toNativeSeparators(session.programDir)));
        return 1;
    }

    kq::ApplyInstallation(session, kq::ReadInstallation(session.programDir));

    // The camera does nothing until a terminal with camera attendance asks
    // for its preview, which then opens inside that terminal's window. It is
    // there whether or not the system definition turns camera attendance on:
    // that choice is the terminal's.
    kq::platform::QtCamera camera(session);
    session.camera = &camera;

    kq::ui::MainMenu menu(session);
    menu.SetWindowOpener(kq::MenuState::Terminal, [&camera](kq::Session &s, QWidget *mainMenu) -> QWidget * {
        auto *window = new kq::ui::ClockInWindow(s, mainMenu);
        camera.SetHost(window);
        return window;
    });
    menu.SetWindowOpener(kq::MenuState::Processing, [](kq::Session &s, QWidget *mainMenu) -> QWidget * {
        return new kq::ui::ProcessingWindow(s, mainMenu);
    });
    menu.SetWindowOpener(kq::MenuState::Summary, [](kq::Session &s, QWidget *mainMenu) -> QWidget * {
        return new kq::ui::SummaryWindow(s, mainMenu);
    });
    menu.SetWindowOpener(kq::MenuState::Staff, [](kq::Session &s, QWidget *mainMenu) -> QWidget * {
        return new kq::ui::StaffWindow(s, mainMenu);
    });
    menu.SetWindowOpener(kq::MenuState::SysDef, [](kq::Session &s, QWidget *mainMenu) -> QWidget * {
        return new kq::ui::SysDefWindow(s, mainMenu);
    });
    QObject::connect(&menu, &kq::ui::MainMenu::exitRequested, &app, &QCoreApplication::quit);
    if (!menu.Load())
        return 1;
    // For ./benchmark, which times the start-up up to the main menu on the
    // screen: the program then leaves by itself. Nothing else sets it.
    if (qEnvironmentVariableIsSet("KQ_QUIT_WHEN_SHOWN")) {
        kq::ui::AfterFirstFrame(&menu, [] { QCoreApplication::quit(); });
    }
    if (parser.isSet(terminal)) {
        // As a click on its entry would open it, so a system not yet defined
        // stays at the menu.
        session.terminalKiosk = true;
        menu.OpenEntry(kq::MenuState::Terminal);
        session.terminalKiosk = false;
    }
    const int code = QApplication::exec();
    // The day's backup, as the program leaves: its data is at rest then.
    if (kq::SystemDefined(session))
        kq::backup::DailyBackup({session.programDir, session.dataDir}, session.clock->Now(),
                                session.backupFolder);
    return code;
}
