#pragma once

#include "core/shell/Gate.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;

namespace kq {
struct Session;
}

namespace kq::ui {

class MenuPicture;

// ZELK_01: the first and last window. It runs the start-up, offers one entry
// per function window and stays underneath them. A function window is
// plugged in by its opener; an entry without one stays disabled.
class MainMenu final : public QWidget
{
    Q_OBJECT
public:
    // Builds the function window of its gate caller; the menu shows it.
    using WindowOpener = std::function<QWidget *(Session &session, QWidget *mainMenu)>;

    explicit MainMenu(Session &session);

    void SetWindowOpener(MenuState window, WindowOpener opener);

    // The start-up after the instance check: builds the month table, shows
    // the menu, loads SYS_KQ.DAT and sets the entries. False after a system
    // error, which has been shown.
    bool Load();

    // The save of the system definition: the system is defined now, and the
    // organisation's name may have changed.
    void EnableAllEntries();

    // The entry (shadow = false) or its shadow of a function window; null
    // for a gate caller that is no menu entry.
    QLabel *Entry(MenuState window, bool shadow = false) const;
    // A click on an entry: sets the gate caller and opens its window, or
    // brings the window forward when it is loaded already.
    QWidget *OpenEntry(MenuState window);
    // The window of an entry while it is loaded, else null.
    QWidget *LoadedWindow(MenuState window) const;
    // The double-click on the full-screen hot-spot; works once per run.
    void SwitchToFullScreen();
    // The exit hot-spot: closes all files and ends the program.
    void Exit();

Q_SIGNALS:
    void exitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateEntries();
    void ShowInstallation();
    void PlaceInstallation();
    void Hover(QObject *over);
    void ResetHover();
    void OpenAbout();

    Session &m_session;
    MenuPicture *m_picture;
    QWidget *m_exitSpot;
    QWidget *m_fullScreenSpot;
    std::array<QLabel *, 2> m_orgNames{};
    QLabel *m_userNo;
    std::array<QLabel *, 5> m_entries{};
    std::array<QLabel *, 5> m_shadows{};
    QMap<MenuState, WindowOpener> m_openers;
    QMap<MenuState, QPointer<QWidget>> m_windows;
    bool m_defined = false;
    QColor m_normalColour;
};

} // namespace kq::ui
