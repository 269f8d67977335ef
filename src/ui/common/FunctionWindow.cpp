/*
 * Centres windows on a screen and runs the shared life of function windows: each is a top-level
 * window deleted on close that calls Load once on its first show. The main menu is held through a
 * QPointer so that it can be enabled or disabled.
 */
#include "ui/common/FunctionWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace kq::ui {

void CentreOnScreen(QWidget *window, const QScreen *screen)
{
    // With no screen at all, the window stays where it is.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->geometry().center() - window->rect().center());
}

// No parent, so the window is top-level; the menu is only tracked, not owned.
FunctionWindow::FunctionWindow(QWidget *mainMenu, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), m_mainMenu(mainMenu)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void FunctionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag keeps a window that is hidden and shown again from loading a second time.
    if (!m_loaded) {
        m_loaded = true;
        Load();
    }
}

void FunctionWindow::DisableMainMenu()
{
    if (m_mainMenu)
        m_mainMenu->setEnabled(false);
}

void FunctionWindow::EnableMainMenu()
{
    if (m_mainMenu)
        m_mainMenu->setEnabled(true);
}

} // namespace kq::ui
