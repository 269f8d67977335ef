// The card reader through a real pseudo-terminal pair: the program opens the
// slave side as its serial port, the test plays the reader on the master.
#include "platform/serial/QtSerialLink.h"

#include <QTest>

#include <pty.h>
#include <unistd.h>

using namespace kq;

namespace {

// Owns a pseudo-terminal pair from openpty. path() is the slave side's device name, which the link
// opens like a serial port, and Send writes to the master so the bytes arrive as input on that
// port. If openpty fails, both descriptors stay -1 and the path stays empty, which the first test
// checks before going on.
class Pty final
{
public:
    Pty()
    {
        // openpty writes the slave's name here; the buffer starts zeroed, so a failed call leaves
        // an empty name.
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    // Copying is deleted because each copy's destructor would close the same two descriptors.
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const QString &path() const { return m_path; }
    // True only when a single write took every byte; a short write or -1 gives false.
    bool Send(const QByteArray &bytes) const
    {
        return ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace

class TestCardReaderPty : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framesArriveAsOneBlock();
    void aFrameInPiecesIsGathered();
    void aMissingDeviceDoesNotOpen();
    void comNamesMapToTheSystemsPorts();
};

// Each frame written whole comes back as exactly one onBlock call with the same bytes. The second
// frame is two bytes longer than the first, and both lengths are delivered whole.
void TestCardReaderPty::framesArriveAsOneBlock()
{
    Pty pty;
    QVERIFY(!pty.path().isEmpty());
    platform::QtSerialLink link;
    QList<QByteArray> blocks;
    link.onBlock = [&blocks](const QByteArray &b) { blocks.append(b); };
    QVERIFY(link.Open(pty.path()));
    QVERIFY(link.IsOpen());

    QVERIFY(pty.Send(QByteArray::fromHex("020A00000186A0")));
    // QTRY_COMPARE runs the event loop while it waits, which gives the link the chance to read and
    // call onBlock.
    QTRY_COMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0], QByteArray::fromHex("020A00000186A0"));

    QVERIFY(pty.Send(QByteArray::fromHex("020A00000186A1EEFF")));
    QTRY_COMPARE(blocks.size(), 2);
    QCOMPARE(blocks[1], QByteArray::fromHex("020A00000186A1EEFF"));

    link.Close();
    QVERIFY(!link.IsOpen());
}

// A frame written in two pieces, three bytes then four, must come out as one seven-byte block.
// Nothing may be handed over during the 100 ms pause, and after the second write the joined bytes
// arrive together.
void TestCardReaderPty::aFrameInPiecesIsGathered()
{
    Pty pty;
    platform::QtSerialLink link;
    QList<QByteArray> blocks;
    link.onBlock = [&blocks](const QByteArray &b) { blocks.append(b); };
    QVERIFY(link.Open(pty.path()));
    QVERIFY(pty.Send(QByteArray::fromHex("020A00")));
    // Let the short piece arrive on its own before the rest follows.
    QTest::qWait(100);
    QVERIFY(blocks.isEmpty());
    QVERIFY(pty.Send(QByteArray::fromHex("000186A0")));
    QTRY_COMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0], QByteArray::fromHex("020A00000186A0"));
}

// A path with no device behind it makes Open fail and leaves the link closed. DiscardInput and
// Close are still called on a link that never opened.
void TestCardReaderPty::aMissingDeviceDoesNotOpen()
{
    platform::QtSerialLink link;
    QVERIFY(!link.Open(QStringLiteral("/dev/kq-no-such-reader")));
    QVERIFY(!link.IsOpen());
    link.DiscardInput();
    link.Close();
}

// COMn maps to /dev/ttyS(n-1), so COM1 becomes ttyS0 and COM9 ttyS8; a name already under /dev
// passes through unchanged.
void TestCardReaderPty::comNamesMapToTheSystemsPorts()
{
    QCOMPARE(platform::SerialDevicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(platform::SerialDevicePath(QStringLiteral("COM9")), QStringLiteral("/dev/ttyS8"));
    QCOMPARE(platform::SerialDevicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

QTEST_MAIN(TestCardReaderPty)
#include "test_card_reader_pty.moc"
