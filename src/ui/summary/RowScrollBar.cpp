#include "ui/summary/RowScrollBar.h"

#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace kq::ui {

namespace {
// The styles keep a thumb some 26 pixels long, which on a short bar is a
// third of it whatever the share shown: a few pixels are enough to grab.
class ShortThumbStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarSliderMin)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
} // namespace

RowScrollBar::RowScrollBar(int rowsShown, QWidget *parent)
    : QScrollBar(Qt::Horizontal, parent), m_rowsShown(std::max(1, rowsShown))
{
    auto *style = new ShortThumbStyle;
    style->setParent(this);
    setStyle(style);
}

void RowScrollBar::SetRows(int rows)
{
    setRange(1, std::max(1, rows - m_rowsShown + 1));
}

void RowScrollBar::initStyleOption(QStyleOptionSlider *option) const
{
    QScrollBar::initStyleOption(option);
    // The style sizes the thumb as page step / (range + page step): with a
    // page of the rows shown it is their share of all the rows.
    option->pageStep = m_rowsShown;
}

QRect RowScrollBar::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

QRect RowScrollBar::GrooveRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
}

} // namespace kq::ui
