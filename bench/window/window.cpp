// The floor of the program's start-up: an empty Qt window of the main menu's
// size, ended the way ./benchmark ends the program, once its first frame is
// on the screen.
#include "ui/common/FirstFrame.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("kq_empty_window"));
    window.resize(532, 333); // the main menu's 7980 x 4995 twips at 96 dpi
    window.show();
    kq::ui::AfterFirstFrame(&window, [] { QCoreApplication::quit(); });
    return QApplication::exec();
}
