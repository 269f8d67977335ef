#pragma once

#include <QString>

#include <memory>

namespace kq {

struct Session;
class SerialLink;

// The card reader as a window holding one uses it: the port the system
// definition names, and the last card number read, kept until it is taken.
// Bytes that follow a frame are thrown away, so a card held a while counts
// once.
class CardReader final
{
public:
    explicit CardReader(Session &session);
    ~CardReader();
    CardReader(const CardReader &) = delete;
    CardReader &operator=(const CardReader &) = delete;

    // (Re)opens the defined port; without one (port 0) nothing happens. A
    // port that will not open leaves the reader closed, and typing still works.
    void Open();
    void Close();
    bool IsOpen() const;

    const QString &Pending() const { return m_pending; }
    // Whether a card number worth looking up waits (not empty, not blank).
    bool HasCard() const;
    // The waiting card number; the reader then waits for the next card.
    QString Take();
    void Clear() { m_pending.clear(); }

private:
    Session &m_session;
    std::unique_ptr<SerialLink> m_link;
    QString m_pending;
};

} // namespace kq
