// Test-only program: opens the staff editor alone on a data directory, so the
// end-to-end script can drive it before the main menu offers it.
//   kq_staff_launcher --data DIR
#include "core/ports/Clock.h"
#include "core/ports/Prompter.h"
#include "core/shell/Session.h"
#include "ui/staff/StaffWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

// Answers the core's warnings, questions and file choices with real modal Qt dialogs that have no
// parent window, so the end-to-end script meets them as a user would.
class DialogPrompter final : public kq::Prompter
{
public:
    void Warn(const QString &text, const QString &title) override
    {
        QMessageBox::warning(nullptr, title, text);
    }
    bool Ask(const QString &text, const QString &title) override
    {
        // Only an explicit Yes gives true; any other button, or closing the box, gives false.
        return QMessageBox::question(nullptr, title, text) == QMessageBox::Yes;
    }
    QString OpenFileName(const QString &title, const QString &directory, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(nullptr, title, directory, filter);
    }
    void Beep() override { QApplication::beep(); }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("考勤管理"));
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--data"));
    // Exits with 2 when "--data" is missing or is the last argument, leaving no directory after
    // it.
    if (at < 0 || at + 1 >= args.size())
        return 2;

    kq::SystemClock clock;
    DialogPrompter prompter;
    kq::Session session;
    session.dataDir = args[at + 1];
    session.clock = &clock;
    session.prompter = &prompter;

    // Never shown; as the staff window's parent it deletes the window, if still alive, when main
    // returns.
    QWidget mainMenu;
    QPointer<kq::ui::StaffWindow> window = new kq::ui::StaffWindow(session, &mainMenu);
    // The event loop ends once the window object is destroyed, so the program lives only as long
    // as the staff window.
    QObject::connect(window.data(), &QObject::destroyed, &app, &QCoreApplication::quit);
    window->show();
    return QApplication::exec();
}
