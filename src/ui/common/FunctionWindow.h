#pragma once

#include <QPointer>
#include <QWidget>

class QScreen;

namespace kq::ui {

// Puts `window` in the middle of `screen`, or of the primary screen when it
// is null.
void CentreOnScreen(QWidget *window, const QScreen *screen = nullptr);

// What the menu's function windows share: a frameless tool window unless
// told otherwise, deleted on close, that loads when it is first shown (at
// its size on its screen, so that its load can scale it) and never again.
// The main menu stays underneath, disabled from the window's load until the
// window lets it go.
class FunctionWindow : public QWidget
{
    Q_OBJECT
protected:
    explicit FunctionWindow(QWidget *mainMenu, Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::Tool);

    virtual void Load() = 0;
    void showEvent(QShowEvent *event) override;

    // The menu the window was opened from; null once it has gone.
    QWidget *Menu() const { return m_mainMenu; }
    void DisableMainMenu();
    void EnableMainMenu();

private:
    QPointer<QWidget> m_mainMenu;
    bool m_loaded = false;
};

} // namespace kq::ui
