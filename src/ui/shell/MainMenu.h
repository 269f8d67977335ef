#pragma once

#include <QColor>
#include <QMap>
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
    // Builds the function window for its gate number; the menu shows it.
    using WindowOpener = std::function<QWidget *(Session &session, QWidget *mainMenu)>;

    explicit MainMenu(Session &session);

    void SetWindowOpener(int gateCaller, WindowOpener opener);

    // The start-up after the instance check and the month table: shows the
    // menu, loads SYS_KQ.DAT and sets the entries. False after a system
    // error, which has been shown.
    bool Load();

    // The save of the system definition: the system is defined now.
    void EnableAllEntries();

    // The entry (shadow = false) or its shadow for gate number 2 to 6.
    QLabel *Entry(int gateCaller, bool shadow = false) const;
    // A click on an entry: sets the gate number and opens its window.
    QWidget *OpenEntry(int gateCaller);
    // The double-click on the full-screen hot-spot; works once per run.
    void SwitchToFullScreen();
    // The exit hot-spot: closes all files and ends the program.
    void Exit();

Q_SIGNALS:
    void exitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateEntries();
    void Hover(QObject *over);
    void ResetHover();
    void OpenAbout();
    static int GateCallerOf(int index) { return index + 2; }

    Session &m_session;
    MenuPicture *m_picture;
    QWidget *m_exitSpot;
    QWidget *m_fullScreenSpot;
    std::array<QLabel *, 2> m_orgNames{};
    QLabel *m_userNo;
    std::array<QLabel *, 5> m_entries{};
    std::array<QLabel *, 5> m_shadows{};
    QMap<int, WindowOpener> m_openers;
    bool m_defined = false;
    QColor m_normalColour;
};

} // namespace kq::ui
