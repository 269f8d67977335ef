/*
 * Paints the clock-in window's fixed background and the small clock-face widget that sits over it.
 * PaintClockInBackground fills a vertical gradient, then draws the title, the calendar panel with
 * its weekday headings, the name panel, the clock frame and the exit button. Each item is placed
 * in design twips through Place and scaled by sx and sy, and fonts are scaled by sx alone. The
 * caller owns the painter, and the function leaves its render hint, pen and font changed.
 * BlinkPicture draws a face fitted to its smaller side and lets mouse clicks pass through to the
 * window.
 */
#include "ui/terminal/ClockInArt.h"

#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kq::ui {

namespace {

// A rectangle given in design twips, scaled with the window.
QRectF Place(double left, double top, double width, double height, double sx, double sy)
{
    // TwipRect rounds to whole pixels first, and the scaling is then applied in floating point.
    const QRect r = TwipRect(left, top, width, height);
    return {r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy};
}

// The rounded shape is filled first and then outlined with a 2-pixel pen, so the edge stays on top
// of the fill.
void Panel(QPainter &p, const QRectF &r, const QColor &fill, const QColor &edge)
{
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 2));
    p.drawPath(path);
}

} // namespace

void PaintClockInBackground(QPainter &p, const QRect &window, double sx, double sy)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the window rectangle itself, so it stretches with the window's size
    // whatever sx and sy are.
    QLinearGradient sky(window.topLeft(), window.bottomLeft());
    sky.setColorAt(0.0, QColor(0, 70, 90));
    sky.setColorAt(1.0, QColor(0, 25, 45));
    p.fillRect(window, sky);

    // Title.
    p.setPen(QColor(255, 230, 150));
    // Font sizes follow sx only: at sx 1.5 the 20-point title becomes 30 points.
    QFont title = HeiFont(20 * sx, true);
    p.setFont(title);
    p.drawText(Place(300, 120, 2600, 420, sx, sy), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("考勤登录"));

    // The calendar's frame and its weekday headings.
    Panel(p, Place(1230, 1260, 4770, 4530, sx, sy), QColor(0, 45, 60, 220), QColor(120, 200, 200));
    // These are the same left edges as the window's day cells, which are also 600 twips wide, so
    // each heading sits over its column.
    static const double columns[7] = {1350, 2010, 2655, 3315, 3975, 4620, 5280};
    static const char16_t *const weekdays[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    p.setFont(SongFont(14 * sx, true));
    for (int c = 0; c < 7; ++c) {
        // Column 0 (日) and column 6 (六) are the weekend and are drawn in red.
        p.setPen(c == 0 || c == 6 ? QColor(255, 150, 150) : QColor(230, 240, 240));
        p.drawText(Place(columns[c], 1380, 600, 380, sx, sy), Qt::AlignCenter,
                   QString::fromUtf16(weekdays[c]));
    }

    // The name panel, the blinking picture's place and the clock's frame.
    Panel(p, Place(7200, 1230, 2700, 1500, sx, sy), QColor(200, 220, 230), QColor(255, 255, 255));
    p.setPen(QColor(80, 90, 100));
    p.setFont(SongFont(10.5 * sx));
    p.drawText(Place(7200, 1260, 2700, 270, sx, sy), Qt::AlignCenter, QStringLiteral("登录人员"));
    Panel(p, Place(6900, 5610, 2100, 780, sx, sy), QColor(30, 30, 30), QColor(160, 160, 160));
    p.setPen(QColor(200, 200, 200));
    p.drawText(Place(6900, 5640, 2100, 270, sx, sy), Qt::AlignCenter, QStringLiteral("现在时间"));

    // How to punch is the window's prompt, which changes with the day.

    // The exit button; a click anywhere on the background leaves.
    const QRectF exit = Place(8880, 180, 1020, 450, sx, sy);
    // The gradient runs over the button's own height. Nothing here handles clicks; the window
    // leaves on a click anywhere on its background.
    QLinearGradient button(exit.topLeft(), exit.bottomLeft());
    button.setColorAt(0, QColor(230, 120, 100));
    button.setColorAt(1, QColor(160, 40, 30));
    QPainterPath path;
    path.addRoundedRect(exit, 10, 10);
    p.fillPath(path, button);
    p.setPen(QPen(QColor(255, 220, 200), 2));
    p.drawPath(path);
    p.setPen(Qt::white);
    p.setFont(HeiFont(14 * sx, true));
    p.drawText(exit, Qt::AlignCenter, QStringLiteral("结 束"));
}

BlinkPicture::BlinkPicture(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BlinkPicture::paintEvent(QPaintEvent *)
{
    // A small clock face.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Two pixels are taken off the smaller side so the 2-pixel rim stays inside the widget. For a
    // 44×23 widget, side is 21 and the face starts at x 11.5.
    const double side = std::min(width(), height()) - 2.0;
    const QRectF face((width() - side) / 2, (height() - side) / 2, side, side);
    p.setBrush(QColor(255, 240, 200));
    p.setPen(QPen(QColor(200, 40, 30), 2));
    p.drawEllipse(face);
    const QPointF c = face.center();
    p.setPen(QPen(QColor(40, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
    // One hand points up at 0.35 of the side and the other points right at 0.25 of the side.
    p.drawLine(c, c + QPointF(0, -side * 0.35));
    p.drawLine(c, c + QPointF(side * 0.25, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 30));
    const double dot = side * 0.18;
    // Two red dots, each 0.18 of the side, straddle the face's upper-left and upper-right rims.
    p.drawEllipse(QRectF(face.left() - dot * 0.2, face.top() - dot * 0.2, dot, dot));
    p.drawEllipse(QRectF(face.right() - dot * 0.8, face.top() - dot * 0.2, dot, dot));
}

} // namespace kq::ui
