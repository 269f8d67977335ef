#include "platform/shutdown/SystemShutdown.h"

#include "core/log/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace kq::platform {

void SystemShutdown::RequestPowerOff()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCWarning(kqTerminal) << "no system bus: the computer cannot be asked to shut down";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // Not interactive: no password dialog; the login manager's policy decides.
    call << false;
    // Waits for the answer, so the request has left before the window goes;
    // bounded, so a hung bus cannot hold the terminal.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(kqTerminal).noquote() << "shutdown refused:" << answer.errorMessage();
}

} // namespace kq::platform
