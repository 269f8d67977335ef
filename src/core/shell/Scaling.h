#pragma once

namespace kq {

struct Session;

// The full-screen rule shared by the function windows: once the main menu
// has switched to full screen, a window whose design width differs from the
// screen's takes the whole screen and scales its controls by ScaleX/ScaleY.
struct WindowScale final
{
    bool apply = false;
    double x = 1.0;
    double y = 1.0;
};

enum class ScaleWhen {
    WidthDiffers,  // most windows
    ScreenIsWider, // the summary and the system definition windows
};

// Decides and records the factors in the session; a window that does not
// scale leaves the session's factors as the last scaled window set them.
WindowScale DecideWindowScale(Session &session, int screenWidth, int screenHeight, int designWidth,
                              int designHeight, ScaleWhen when = ScaleWhen::WidthDiffers);

} // namespace kq
