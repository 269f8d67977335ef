/*
 * Reads the card reader's serial port at 9600 baud, 8N1, with no flow control and read-only. Bytes
 * from readyRead are gathered until at least a frame's length has arrived. The whole gathered
 * block is then handed to onBlock, and anything still buffered is flushed.
 */
#include "platform/serial/QtSerialLink.h"

#include <utility>

namespace kq::platform {

namespace {
constexpr qsizetype kFrameLength = 7;
}

QtSerialLink::QtSerialLink(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialLink::OnReadyRead);
}

QtSerialLink::~QtSerialLink()
{
    Close();
}

bool QtSerialLink::Open(const QString &device)
{
    // Closing first also drops any half-gathered bytes, so a reopened port starts from empty.
    Close();
    m_port.setPortName(SerialDevicePath(device));
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    return m_port.open(QIODevice::ReadOnly);
}

void QtSerialLink::Close()
{
    if (m_port.isOpen())
        m_port.close();
    m_received.clear();
}

bool QtSerialLink::IsOpen() const
{
    return m_port.isOpen();
}

void QtSerialLink::DiscardInput()
{
    m_received.clear();
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::Input);
        m_port.readAll();
    }
}

void QtSerialLink::OnReadyRead()
{
    m_received += m_port.readAll();
    if (m_received.size() < kFrameLength)
        return;
    // For example, reads of 4 bytes and then 5 bytes: the second read brings the total to 9, which
    // is at least 7, so all 9 bytes go out in one block. The block is taken out before
    // DiscardInput clears the buffer.
    const QByteArray block = std::exchange(m_received, {});
    // Bytes waiting in the port at this point are dropped, so the next block starts fresh.
    DiscardInput();
    if (onBlock)
        onBlock(block);
}

} // namespace kq::platform
