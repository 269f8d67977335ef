/*
 * Holds the last card number that arrived on a serial link. Open creates the link from the session
 * once and hooks a handler that decodes each block into the pending number. It then (re)opens the
 * configured port. Take and Clear empty the pending number so the next card can be read.
 */
#include "core/terminal/CardReader.h"

#include "core/ports/SerialLink.h"
#include "core/records/CardFrame.h"
#include "core/shell/Installation.h"
#include "core/shell/Session.h"

namespace kq {

CardReader::CardReader(Session &session) : m_session(session) {}

CardReader::~CardReader()
{
    Close();
    // The handler captures `this`, so it is dropped before the reader's members go away.
    if (m_link)
        m_link->onBlock = nullptr;
}

void CardReader::Open()
{
    const int port = m_session.sysParam.readerPort;
    if (port < 1)
        return;
    if (!m_link) {
        m_link = m_session.makeSerialLink();
        m_link->onBlock = [this](const QByteArray &block) {
            if (const std::optional<QString> number = CardNumberFromFrame(block))
                m_pending = *number;
            // Input is discarded after every block, whether or not it decoded, so the bytes that
            // follow a frame are not read as another card.
            m_link->DiscardInput();
        };
    }
    if (m_link->IsOpen())
        m_link->Close();
    // A port the installation file does not map keeps its COM name; the
    // platform knows where that is.
    if (m_link->Open(SerialDeviceFor(m_session.serialDevices, port)))
        m_link->DiscardInput();
}

void CardReader::Close()
{
    if (m_link && m_link->IsOpen())
        m_link->Close();
}

bool CardReader::IsOpen() const
{
    return m_link && m_link->IsOpen();
}

bool CardReader::HasCard() const
{
    // An empty string and a single space are not greater than " ", so neither counts as a card.
    return QString::compare(m_pending, QStringLiteral(" ")) > 0;
}

QString CardReader::Take()
{
    QString card;
    // Swapping leaves m_pending empty, which lets the next block set it again.
    card.swap(m_pending);
    return card;
}

} // namespace kq
