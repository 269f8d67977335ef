#pragma once

#include <QProxyStyle>

namespace kq::ui {

// The style of a horizontal scroll bar that grows with its window: its arrow
// buttons stay square and their arrows grow with the bar, as the whole bar
// at its design height would look enlarged.
class ScaledScrollBarStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    ScaledScrollBarStyle(int designHeight, QObject *parent);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    int m_designHeight;
};

} // namespace kq::ui
