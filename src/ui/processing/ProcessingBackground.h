#pragma once

#include <QWidget>

namespace kq::ui {

// Image1 of the attendance processing window: the panels, the weekday
// headings above the seven columns of day cells, the editor's guide and the
// "结束" exit button, painted at whatever size the window has.
class ProcessingBackground final : public QWidget
{
    Q_OBJECT
public:
    explicit ProcessingBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kq::ui
