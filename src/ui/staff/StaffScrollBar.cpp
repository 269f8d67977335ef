/*
 * A proxy style that keeps a grown horizontal scroll bar looking like its design-height self. The
 * extent metric makes the arrow buttons as wide as the bar is high. Drawing renders the control at
 * the design height and lets a scaled painter enlarge it, arrows included.
 */
#include "ui/staff/StaffScrollBar.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kq::ui {

ScaledScrollBarStyle::ScaledScrollBarStyle(int designHeight, QObject *parent)
    : m_designHeight(std::max(1, designHeight))
{
    setParent(parent);
}

int ScaledScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                      const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent) {
        // Square arrow buttons: as wide as the bar is high.
        if (option)
            return std::min(option->rect.height(), option->rect.width());
        if (widget)
            return std::min(widget->height(), widget->width());
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ScaledScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                              QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    const double factor = bar ? double(option->rect.height()) / m_designHeight : 1.0;
    // Only a horizontal scroll bar taller than its design height by more than 1% is redrawn
    // scaled; every other control goes straight to the base style.
    if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Horizontal || factor <= 1.01) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Drawn at the design height and enlarged, so the arrows grow too.
    QStyleOptionSlider design(*bar);
    // The design width is the real width divided by the factor. A 660 x 60 bar with a design
    // height of 30 gives factor 2, a 330 x 30 design rect, and a painter scale of 2 both ways.
    design.rect = QRect(0, 0, std::max(1, static_cast<int>(std::lround(option->rect.width() / factor))),
                        m_designHeight);
    painter->save();
    painter->translate(option->rect.topLeft());
    painter->scale(double(option->rect.width()) / design.rect.width(), factor);
    QProxyStyle::drawComplexControl(control, &design, painter, widget);
    painter->restore();
}

} // namespace kq::ui
