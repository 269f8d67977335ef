#pragma once

#include <QWidget>

class QPainter;

namespace kq::ui {

// The clock-in window's background: the frames of the calendar, the clock
// and the name, the weekday headings, the guide text and the exit button.
void PaintClockInBackground(QPainter &painter, const QRect &window, double scaleX, double scaleY);

// The small picture that blinks once a second while the terminal runs.
class BlinkPicture final : public QWidget
{
    Q_OBJECT
public:
    explicit BlinkPicture(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kq::ui
