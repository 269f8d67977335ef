/*
 * Converts twips to pixels at 15 twips per pixel at 96 dpi, scaled by the primary screen's logical
 * dpi.
 */
#include "ui/common/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace kq::ui {

static double PixelsPerTwip()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // For example, at 120 dpi, 1440 twips give 1440 × 120 / 96 / 15 = 120 pixels; without a
    // screen, 96 dpi is assumed.
    return dpi / 96.0 / 15.0;
}

int Twips(double twips)
{
    return static_cast<int>(std::lround(twips * PixelsPerTwip()));
}

QRect TwipRect(double left, double top, double width, double height)
{
    // The four values are rounded separately, so the right edge can differ by a pixel from the
    // rounded sum.
    return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

QSize TwipSize(double width, double height)
{
    return {Twips(width), Twips(height)};
}

} // namespace kq::ui
