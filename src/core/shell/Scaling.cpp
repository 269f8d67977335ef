/*
 * Decides whether a window opening in full-screen mode is stretched, and by how much, and records
 * those factors in the session.
 */
#include "core/shell/Scaling.h"

#include "core/shell/Session.h"

namespace kq {

WindowScale DecideWindowScale(Session &session, int screenWidth, int screenHeight, int designWidth,
                              int designHeight, ScaleWhen when)
{
    WindowScale scale;
    if (!session.fullScreenMode || designWidth <= 0 || designHeight <= 0)
        return scale;
    const bool applies =
        when == ScaleWhen::WidthDiffers ? screenWidth != designWidth : screenWidth > designWidth;
    if (!applies)
        return scale;
    scale.apply = true;
    // An 800x600 design on a 1024x768 screen gives x = 1.28 and y = 1.28; each axis is scaled
    // separately.
    scale.x = static_cast<double>(screenWidth) / designWidth;
    scale.y = static_cast<double>(screenHeight) / designHeight;
    session.scaleX = scale.x;
    session.scaleY = scale.y;
    return scale;
}

} // namespace kq
