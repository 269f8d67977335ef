#include "platform/shutdown/SystemShutdown.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace kq::platform {

void SystemShutdown::RequestPowerOff()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // Not interactive: no password dialog; the login manager's policy decides.
    call << false;
    // Waits for the answer, so the request has left before the window goes;
    // bounded, so a hung bus cannot hold the terminal.
    bus.call(call, QDBus::Block, 5000);
}

} // namespace kq::platform
