#pragma once

#include <functional>

class QWidget;

namespace kq::ui {

// Calls `then` once, from the event loop, after the window's first frame has
// been painted and handed to the screen: the moment a user first sees it.
// ./benchmark times the program's start-up to that moment.
void AfterFirstFrame(QWidget *window, std::function<void()> then);

} // namespace kq::ui
