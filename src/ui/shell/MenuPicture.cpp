/*
 * Paints the main menu's background at a fixed design size in twips and lets one painter scale
 * stretch it to the widget's real size. The paint event draws a vertical gradient, a frame line
 * and a title with an offset shadow, then a clock and a plaque at fixed design spots, and a
 * translucent band across the lower part. The helpers draw into the painter after that scale is
 * set, so every coordinate and pen width they take is in design twips and shrinks or grows with
 * the widget.
 */
#include "ui/shell/MenuPicture.h"

#include "ui/common/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace kq::ui {

namespace {
// Every coordinate below is in these units. paintEvent scales by width() / kDesignWidth, so a
// widget 799.5 pixels wide draws each twip as 0.1 pixel; width and height scale separately.
constexpr double kDesignWidth = 7995;
constexpr double kDesignHeight = 4980;

// Fonts are sized in twips here, since the picture is drawn in twips.
QFont TwipFont(QFont font, double points)
{
    // 20 twips to the point: a 12-point font gets a pixel size of 240 units, which the painter's
    // scale then shrinks with the rest of the picture. The product is truncated to an int.
    font.setPixelSize(static_cast<int>(points * 20));
    return font;
}

void DrawClock(QPainter &p, QRectF area)
{
    // Half the shorter side, less 30 for the outline: for the 1356 x 708 area the radius is 354 -
    // 30 = 324.
    const double r = std::min(area.width(), area.height()) / 2 - 30;
    const QPointF c = area.center();
    QRadialGradient face(c, r);
    face.setColorAt(0, QColor(255, 248, 225));
    face.setColorAt(1, QColor(225, 190, 130));
    p.setPen(QPen(QColor(90, 45, 0), 40));
    p.setBrush(face);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(90, 45, 0), 25));
    for (int h = 0; h < 12; ++h) {
        // Each hour is 30 degrees. (sin, -cos) points from twelve o'clock clockwise because y
        // grows downward, and each tick runs from 78% to 92% of the radius.
        const double a = h * std::numbers::pi / 6;
        const QPointF dir(std::sin(a), -std::cos(a));
        p.drawLine(c + dir * (r * 0.78), c + dir * (r * 0.92));
    }
    p.setPen(QPen(QColor(60, 30, 0), 45, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -r * 0.6)); // twelve o'clock
    // A shorter hand, pointing right and a little down.
    p.drawLine(c, c + QPointF(r * 0.45, r * 0.1));
    p.setBrush(QColor(60, 30, 0));
    p.drawEllipse(c, 35, 35);
}

void DrawPlaque(QPainter &p, QRectF area, const QString &text)
{
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0, QColor(200, 120, 50));
    g.setColorAt(1, QColor(120, 55, 10));
    p.setPen(QPen(QColor(255, 220, 170), 20));
    p.setBrush(g);
    // The rounded box is inset 60 at the sides and 20 at top and bottom. The text is drawn twice,
    // first a dark copy shifted 15 down and right and then the light text over it, which gives a
    // shadow.
    p.drawRoundedRect(area.adjusted(60, 20, -60, -20), 120, 120);
    p.setFont(TwipFont(HeiFont(12), 12));
    p.setPen(QColor(60, 20, 0));
    p.drawText(area.translated(15, 15), Qt::AlignCenter, text);
    p.setPen(QColor(255, 236, 200));
    p.drawText(area, Qt::AlignCenter, text);
}

} // namespace

MenuPicture::MenuPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
}

void MenuPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The scale is set before any drawing, so all later drawing is in design units; a widget of
    // another aspect ratio stretches the picture unevenly.
    p.scale(width() / kDesignWidth, height() / kDesignHeight);
    const QRectF all(0, 0, kDesignWidth, kDesignHeight);

    QLinearGradient sky(all.topLeft(), all.bottomLeft());
    sky.setColorAt(0, QColor(96, 40, 0));
    sky.setColorAt(0.55, QColor(160, 85, 20));
    sky.setColorAt(1, QColor(80, 35, 0));
    p.fillRect(all, sky);

    // A frame line round the picture.
    p.setPen(QPen(QColor(230, 180, 110), 30));
    p.setBrush(Qt::NoBrush);
    p.drawRect(all.adjusted(90, 90, -90, -90));

    // Title.
    const QString title = QStringLiteral("考 勤 管 理 系 统");
    p.setFont(TwipFont(HeiFont(28, true), 28));
    p.setPen(QColor(50, 20, 0));
    // The same shadow trick as the plaque, with a larger offset of 30 for the larger title font.
    p.drawText(QRectF(0, 270, kDesignWidth, 720).translated(30, 30), Qt::AlignCenter, title);
    p.setPen(QColor(255, 225, 160));
    p.drawText(QRectF(0, 270, kDesignWidth, 720), Qt::AlignCenter, title);

    // Under the full-screen hot-spot (Image3) and the exit hot-spot (Image2).
    DrawClock(p, QRectF(1236, 1080, 1356, 708));
    DrawPlaque(p, QRectF(2880, 1320, 3375, 450), QStringLiteral("退 出 系 统"));

    // The band on which the menu entries sit.
    QLinearGradient band(QPointF(0, 3330), QPointF(0, 3930));
    // Transparent at 3330 and 3930 and alpha 170 at the middle, so the band fades in and out over
    // its 600 twips. The two lines, inset 900 from each side, mark its top and bottom.
    band.setColorAt(0, QColor(70, 30, 0, 0));
    band.setColorAt(0.5, QColor(70, 30, 0, 170));
    band.setColorAt(1, QColor(70, 30, 0, 0));
    p.fillRect(QRectF(300, 3330, kDesignWidth - 600, 600), band);
    p.setPen(QPen(QColor(230, 180, 110), 15));
    p.drawLine(QPointF(900, 3330), QPointF(kDesignWidth - 900, 3330));
    p.drawLine(QPointF(900, 3930), QPointF(kDesignWidth - 900, 3930));
}

} // namespace kq::ui
