/*
 * Asks DecideWindowScale with the screen size and the design size. When the answer is to apply the
 * scale, it stretches the window over the whole screen and rescales each listed control's place,
 * size and font by the returned factors.
 */
#include "ui/common/WindowScaling.h"

#include "core/shell/Session.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kq::ui {

WindowScale ScaleFunctionWindow(QWidget *window, Session &session, QSize designSize,
                                const QList<ScaledControl> &controls, ScaleWhen when)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the design size stands in as the screen size.
    const QSize screenSize = screen ? screen->geometry().size() : designSize;
    const WindowScale scale = DecideWindowScale(session, screenSize.width(), screenSize.height(),
                                                designSize.width(), designSize.height(), when);
    if (!scale.apply)
        return scale;
    window->setGeometry(0, 0, screenSize.width(), screenSize.height());
    for (const ScaledControl &c : controls) {
        if (!c.widget)
            continue;
        const QRect g = c.widget->geometry();
        // Places come from the current geometry, so a scale.x of 1.28 moves a control at x = 100
        // to x = 128.
        const int left = static_cast<int>(std::lround(g.x() * scale.x));
        const int top = static_cast<int>(std::lround(g.y() * scale.y));
        if (c.scaleSize) {
            c.widget->setGeometry(left, top, static_cast<int>(std::lround(g.width() * scale.x)),
                                  static_cast<int>(std::lround(g.height() * scale.y)));
        } else {
            c.widget->move(left, top);
        }
        if (c.baseFontPoints > 0) {
            QFont font = c.widget->font();
            // Fonts are scaled from their base size by the horizontal factor only, so 9 points at
            // 1.28 become 11.52.
            font.setPointSizeF(c.baseFontPoints * scale.x);
            c.widget->setFont(font);
        }
    }
    return scale;
}

} // namespace kq::ui
