// The power-off request on a private message bus standing in for the system
// bus, with a stand-in login manager: the real one is never reached.
#include "platform/shutdown/SystemShutdown.h"

#include <QDBusConnection>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

// Exported on the bus under the login manager's interface name; ExportAllSlots at registration
// makes PowerOff a callable bus method that records its interactive argument.
class LoginManagerMock final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // A copy taken under the mutex, because PowerOff appends on the mock's thread while the test
    // thread polls.
    QList<bool> Calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public Q_SLOTS:
    void PowerOff(bool interactive)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(interactive);
    }

private:
    QMutex m_mutex;
    QList<bool> m_calls;
};

} // namespace

class TestSystemShutdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void asksTheLoginManagerForANormalPowerOff();
    void cleanupTestCase();

private:
    QProcess m_bus;
    QThread m_thread;
    LoginManagerMock *m_mock = nullptr;
};

// dbus-daemon with --print-address=1 writes its address as the first line on standard output. The
// variable then points every system-bus connection made afterwards in this process at the private
// daemon, so the variable must be set before SystemShutdown connects.
void TestSystemShutdown::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY(m_bus.canReadLine());
    const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    // The stand-in answers on its own thread, so a blocking call from this
    // one is answered.
    m_mock = new LoginManagerMock;
    m_mock->moveToThread(&m_thread);
    m_thread.start();
    bool registered = false;
    // BlockingQueuedConnection runs the lambda on m_thread and waits for it, so `registered` is
    // set before it is checked. The named connection lives on the mock's thread and is closed by
    // that name in cleanup.
    QMetaObject::invokeMethod(
        m_mock,
        [this, address, &registered] {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("login1-mock"));
            registered = bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
                         bus.registerObject(QStringLiteral("/org/freedesktop/login1"), m_mock,
                                            QDBusConnection::ExportAllSlots);
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(registered);
}

void TestSystemShutdown::asksTheLoginManagerForANormalPowerOff()
{
    kq::platform::SystemShutdown shutdown;
    shutdown.RequestPowerOff();
    // Polled, because the call is answered on the mock's thread: exactly one PowerOff with
    // interactive false.
    QTRY_COMPARE(m_mock->Calls(), QList<bool>{false});
}

void TestSystemShutdown::cleanupTestCase()
{
    // m_mock is null when initTestCase skipped before making it.
    if (m_mock) {
        // The bus connection is closed on the thread it was opened on, and the test waits for
        // that.
        QMetaObject::invokeMethod(
            m_mock, [] { QDBusConnection::disconnectFromBus(QStringLiteral("login1-mock")); },
            Qt::BlockingQueuedConnection);
        m_mock->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    // The daemon is stopped and waited for, so the QProcess is not destroyed while it still runs.
    m_bus.terminate();
    m_bus.waitForFinished();
}

QTEST_MAIN(TestSystemShutdown)
#include "test_system_shutdown.moc"
