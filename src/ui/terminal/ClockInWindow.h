#pragma once

#include "core/terminal/Terminal.h"
#include "ui/common/FunctionWindow.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <array>

class QLabel;
class QLineEdit;

namespace kq {
struct Session;
}

namespace kq::ui {

class BlinkPicture;
class PasswordGate;

// ZELK_02, the clock-in terminal. Staff type their number or hold a card to
// the reader; the window shows what the terminal decides.
class ClockInWindow final : public FunctionWindow
{
    Q_OBJECT
public:
    ClockInWindow(Session &session, QWidget *mainMenu);
    ~ClockInWindow() override;

    // The three timers' work, callable by tests without waiting.
    void CycleTick();
    void MarqueeTick();
    void CardTick();

    const ClockInTerminal &Terminal() const { return m_terminal; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Load() override;
    void LayOutGrid();
    void Render();
    void RenderCells();
    void SelectRefusedEntry();
    // Every way out: the background, "结 束", Esc, the desktop's close.
    void Exit();
    void Leave(TerminalAction action);
    void Finish();

    Session &m_session;
    ClockInTerminal m_terminal;

    std::array<QLabel *, 42> m_cells{};
    QLineEdit *m_entry = nullptr;    // Text1
    QLabel *m_result = nullptr;      // Label4
    QLabel *m_name = nullptr;        // Label2
    QLabel *m_clock = nullptr;       // Label5
    QLabel *m_date = nullptr;        // Label6
    QLabel *m_state = nullptr;       // Label8
    QLabel *m_marquee = nullptr;     // Label1(0)
    QLabel *m_prompt = nullptr;      // how to punch, or when the next window opens
    BlinkPicture *m_blink = nullptr; // Image1

    QTimer m_cycleTimer;   // Timer1
    QTimer m_marqueeTimer; // Timer2
    QTimer m_cardTimer;    // Timer3

    QPointer<PasswordGate> m_gate;
    QPixmap m_background; // PaintClockInBackground at m_backgroundScale
    QPointF m_backgroundScale;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_finished = false;
    int m_renderedBoard = -1;
};

} // namespace kq::ui
