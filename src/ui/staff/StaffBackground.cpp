/*
 * Paints the staff editor's backdrop to any size: a blue gradient, two raised panels, a sunken
 * strip and a centred title. Positions are given in design twips (10185 x 7635) and multiplied by
 * separate x and y factors, so the layout stretches with the window's shape. The widget ignores
 * the mouse, so clicks reach the controls placed above it.
 */
#include "ui/staff/StaffBackground.h"

#include "ui/common/Fonts.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kq::ui {

StaffBackground::StaffBackground(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StaffBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(206, 222, 238));
    sky.setColorAt(1, QColor(160, 184, 212));
    p.fillRect(r, sky);

    // A raised panel behind the boxes, a sunken strip behind the buttons.
    const double sx = r.width() / 10185.0, sy = r.height() / 7635.0;
    auto panel = [&](double x, double y, double w, double h, bool raised) {
        const QRectF box(x * sx, y * sy, w * sx, h * sy);
        p.fillRect(box, QColor(232, 238, 246));
        // Raised: white top and left edges with dark bottom and right edges; a sunken panel swaps
        // the two colours.
        p.setPen(QPen(raised ? Qt::white : QColor(110, 130, 160), 2));
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(QPen(raised ? QColor(110, 130, 160) : Qt::white, 2));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
    };
    panel(360, 1050, 4050, 5130, true);
    panel(4560, 1050, 5280, 5130, true);
    panel(360, 6330, 9480, 900, false);

    p.setPen(QColor(30, 60, 120));
    QFont title = HeiFont(20, true);
    // The title's pixel height follows the vertical scale, 420 twips at the design size, but never
    // drops below 8 pixels in a very small window.
    title.setPixelSize(std::max(8, static_cast<int>(420 * sy)));
    p.setFont(title);
    p.drawText(QRectF(0, 200 * sy, r.width(), 700 * sy), Qt::AlignCenter, QStringLiteral("员 工 记 录"));
}

} // namespace kq::ui
