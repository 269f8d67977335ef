#pragma once

#include <QRect>

namespace kq::ui {

// Places and sizes are given in twips at the design size: a twip is 1/15 of
// a pixel at 96 dpi, scaled by the screen's logical dpi.
int Twips(double twips);
QRect TwipRect(double left, double top, double width, double height);
QSize TwipSize(double width, double height);

} // namespace kq::ui
