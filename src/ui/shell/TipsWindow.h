#pragma once

#include "core/shell/Tips.h"

#include <QDialog>

class QLabel;

namespace kq {
struct Session;
}

namespace kq::ui {

// ZELK_SM: one usage hint at a time from the tips file beside the program.
// Not modal; the window that opened it stays usable.
class TipsWindow final : public QDialog
{
    Q_OBJECT
public:
    // Opens the window unless the user switched tips off; nullptr then.
    static TipsWindow *Open(Session &session, QWidget *parent);

    TipsWindow(Session &session, QWidget *parent);

    void NextTip();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TipCycle m_cycle;
    QLabel *m_tip;
};

} // namespace kq::ui
