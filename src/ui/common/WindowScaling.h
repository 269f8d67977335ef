#pragma once

#include "core/shell/Scaling.h"

#include <QList>
#include <QSize>

class QWidget;

namespace kq {
struct Session;
}

namespace kq::ui {

struct ScaledControl
{
    QWidget *widget = nullptr;
    double baseFontPoints = 0; // 0: the font is left as it is
    bool scaleSize = true;     // false: only the place moves
};

// The full-screen rule for a function window: decides with the session's
// mode, then the window takes the screen at 0,0 and every listed control is
// scaled in its parent's coordinates, so a frame and its contents keep their
// proportions. Call at the start of the window's load, at design size.
WindowScale ScaleFunctionWindow(QWidget *window, Session &session, QSize designSize,
                                const QList<ScaledControl> &controls,
                                ScaleWhen when = ScaleWhen::WidthDiffers);

} // namespace kq::ui
