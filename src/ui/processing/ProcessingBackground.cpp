/*
 * Paints the static backdrop of the processing window: a gradient, rounded panels, weekday
 * headings, a hint line and the face of the exit button. Canvas turns each twip box into pixels at
 * design size. It then stretches the result by the ratio of the widget's size to the design size
 * in each direction, so the picture follows the window's size. The widget lets mouse events
 * through to the controls above it.
 */
#include "ui/processing/ProcessingBackground.h"

#include "ui/common/Fonts.h"
#include "ui/common/Twips.h"
#include "ui/processing/ProcessingLayout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kq::ui {

namespace {

using processing::TwipBox;

class Canvas
{
public:
    Canvas(QPainter &p, double sx, double sy) : m_p(p), m_sx(sx), m_sy(sy) {}
    QRectF Place(const TwipBox &b) const
    {
        const QRect r = TwipRect(b.left, b.top, b.width, b.height);
        // For example, at 96 dpi with the widget twice the design width, a left edge of 1800 twips
        // is 120 pixels at design size and lands at 240.
        return {r.x() * m_sx, r.y() * m_sy, r.width() * m_sx, r.height() * m_sy};
    }
    double ScaleX() const { return m_sx; }
    void Panel(const TwipBox &b, const QColor &fill, const QColor &edge) const
    {
        QPainterPath path;
        // The corner radius of 8 pixels does not scale with the window.
        path.addRoundedRect(Place(b), 8, 8);
        m_p.fillPath(path, fill);
        // The outline is drawn after the fill, so the edge lies on top of it.
        m_p.setPen(QPen(edge, 2));
        m_p.drawPath(path);
    }

private:
    QPainter &m_p;
    double m_sx, m_sy;
};

} // namespace

ProcessingBackground::ProcessingBackground(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    // Clicks pass through to the widgets stacked above, such as the exit button's transparent
    // click area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProcessingBackground::paintEvent(QPaintEvent *)
{
    namespace l = processing;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize design = TwipSize(l::kDesignWidth, l::kDesignHeight);
    // The design size is converted through TwipSize, so both factors are 1 when the widget is at
    // its design size on this screen.
    const Canvas c(p, double(width()) / design.width(), double(height()) / design.height());

    QLinearGradient sky(rect().topLeft(), rect().bottomLeft());
    sky.setColorAt(0.0, QColor(60, 40, 20));
    sky.setColorAt(1.0, QColor(120, 80, 40));
    p.fillRect(rect(), sky);

    // The title band, the three panels and the editor's place.
    c.Panel({1800, 300, 6510, 720}, QColor(250, 235, 200), QColor(255, 250, 230));
    c.Panel(l::kLeftPanel, QColor(235, 220, 190, 235), QColor(255, 245, 220));
    c.Panel(l::kGridFrame, QColor(70, 50, 30, 230), QColor(230, 200, 150));
    c.Panel(l::kRightPanel, QColor(235, 220, 190, 235), QColor(255, 245, 220));
    c.Panel({1560, 5460, 5616, 1560}, QColor(90, 65, 40, 220), QColor(230, 200, 150));

    static const char16_t *const weekdays[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    // Text sizes follow only the horizontal factor.
    p.setFont(SongFont(13 * c.ScaleX(), true));
    for (int col = 0; col < 7; ++col) {
        // Columns 0 and 6, Sunday and Saturday, are painted in a reddish tone.
        p.setPen(col == 0 || col == 6 ? QColor(255, 160, 140) : QColor(255, 240, 210));
        p.drawText(c.Place({l::kCellColumns[col], l::kWeekdayTop, l::kCellWidth, 420}), Qt::AlignCenter,
                   QString::fromUtf16(weekdays[col]));
    }

    p.setPen(QColor(255, 235, 200));
    p.setFont(SongFont(10.5 * c.ScaleX()));
    p.drawText(c.Place({1680, 5550, 5376, 400}), Qt::AlignCenter,
               QStringLiteral("双击日期写备注：回车保存，Esc 取消"));

    // The exit button, under its transparent click area.
    const QRectF exit = c.Place(l::kExit);
    // The gradient runs from the top of the button to its bottom.
    QLinearGradient button(exit.topLeft(), exit.bottomLeft());
    button.setColorAt(0, QColor(240, 140, 90));
    button.setColorAt(1, QColor(170, 60, 20));
    QPainterPath path;
    path.addRoundedRect(exit, 10, 10);
    p.fillPath(path, button);
    p.setPen(QPen(QColor(255, 225, 190), 2));
    p.drawPath(path);
    p.setPen(Qt::white);
    p.setFont(HeiFont(15 * c.ScaleX(), true));
    p.drawText(exit, Qt::AlignCenter, QStringLiteral("结束"));
}

} // namespace kq::ui
