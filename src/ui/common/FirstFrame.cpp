#include "ui/common/FirstFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace kq::ui {

namespace {

void CallSoon(QObject *context, std::function<void()> then)
{
    QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

class FirstFrameWatch final : public QObject
{
public:
    FirstFrameWatch(QWindow *window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Filters see the expose before the window does: the window
            // paints and flushes its first frame in its own handling of this
            // same event, so `then` waits until that is over.
            CallSoon(watched, std::move(m_then));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

void AfterFirstFrame(QWidget *window, std::function<void()> then)
{
    if (!window || !then)
        return;
    window = window->window();
    window->winId(); // the platform window, made now if the window was never shown
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    if (handle->isExposed()) {
        CallSoon(handle, std::move(then));
        return;
    }
    handle->installEventFilter(new FirstFrameWatch(handle, std::move(then)));
}

} // namespace kq::ui
