// Starts the clock-in window on its own, as the main menu's "每日登录" does,
// with the program's real platform: for the end-to-end test of the terminal.
//   kq_terminal_launcher [--home DIR] [--com N=DEVICE]...
// The computer is never switched off: a power-off request is printed.
#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/ports/Shutdown.h"
#include "core/records/Calendar.h"
#include "core/records/SysParam.h"
#include "core/shell/Session.h"
#include "platform/serial/QtSerialLink.h"
#include "platform/sound/QtSoundPlayer.h"
#include "ui/terminal/ClockInWindow.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Shows warnings and yes/no questions as modal message boxes; OpenFileName always gives an empty
// string, so no file is ever chosen.
class BoxPrompter final : public kq::Prompter
{
public:
    void Warn(const QString &text, const QString &title) override
    {
        QMessageBox::warning(nullptr, title, text);
    }
    bool Ask(const QString &text, const QString &title) override
    {
        return QMessageBox::question(nullptr, title, text) == QMessageBox::Yes;
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    void Beep() override { QApplication::beep(); }
};

// Prints the request to stdout and flushes at once, so a test reading the pipe sees it without
// waiting for the buffer to fill or the process to exit.
class PrintedShutdown final : public kq::Shutdown
{
public:
    void RequestPowerOff() override
    {
        std::fputs("power-off requested\n", stdout);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kq::Session session;
    session.programDir = QCoreApplication::applicationDirPath();
    const QStringList args = QCoreApplication::arguments();
    // Arguments are read in pairs from index 1; an unknown flag skips its pair and an odd last
    // argument is ignored. Each "--home" replaces the directory, so the last one wins.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--home") {
            session.programDir = args[i + 1];
        } else if (args[i] == u"--com") {
            const QString map = args[i + 1];
            // "--com 1=/dev/ttyS0" maps port 1 to "/dev/ttyS0"; without '=', eq is -1 and both
            // left(-1) and mid(0) give the whole argument.
            const qsizetype eq = map.indexOf(u'=');
            session.serialDevices.insert(map.left(eq).toInt(), map.mid(eq + 1));
        }
    }

    // Reads parameters from programDir, so "--home" must already be applied; on failure the
    // message goes to stderr and the exit code is 1.
    const kq::Result<kq::LoadedSysParams> params = kq::LoadSysParams(session.programDir);
    if (!params) {
        std::fprintf(stderr, "%s\n", qPrintable(params.error()));
        return 1;
    }
    session.sysParam = params->record;
    session.sysParamPresent = params->present;
    session.dataDir = params->dataDir;

    kq::SystemClock clock;
    BoxPrompter prompter;
    PrintedShutdown shutdown;
    kq::platform::QtSoundPlayer sound;
    session.clock = &clock;
    session.prompter = &prompter;
    session.shutdown = &shutdown;
    session.sound = &sound;
    // A factory rather than one link: each call makes a new serial link.
    session.makeSerialLink = [] { return std::make_unique<kq::platform::QtSerialLink>(); };
    // Month lengths and the leap-year flag are taken once, from the clock's year at start-up.
    const QDate today = clock.Now().date();
    session.monthDays = kq::MonthDaysOf(today.year());
    session.leapYear = kq::IsLeapYear(today.year());
    session.gateCaller = 2;

    // Has no parent; the connection below quits the application when the window is destroyed.
    auto *window = new kq::ui::ClockInWindow(session, nullptr);
    QObject::connect(window, &QObject::destroyed, &app, &QCoreApplication::quit);
    window->show();
    return app.exec();
}
