#pragma once

#include "core/ports/SerialLink.h"

#include <QObject>
#include <QSerialPort>

namespace kq::platform {

// The card reader's line on a serial port. The reader sends frames of 7 or
// more bytes; bytes are gathered until 7 wait, then everything that arrived
// is handed over in one block and dropped from the buffers.
class QtSerialLink final : public QObject, public SerialLink
{
    Q_OBJECT
public:
    explicit QtSerialLink(QObject *parent = nullptr);
    ~QtSerialLink() override;

    // `device` is a device path or a port name such as "COM1".
    bool Open(const QString &device) override;
    void Close() override;
    bool IsOpen() const override;
    void DiscardInput() override;

private:
    void OnReadyRead();

    QSerialPort m_port;
    QByteArray m_received;
};

// Where the system keeps the port named `name`: a "COMn" name becomes the
// system's device for that port, any other name is taken as it is.
QString SerialDevicePath(const QString &name);

} // namespace kq::platform
