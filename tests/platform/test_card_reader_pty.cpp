// The card reader through a real pseudo-terminal pair: the program opens the
// slave side as its serial port, the test plays the reader on the master.
#include "core/records/DayStatus.h"
#include "core/shell/Session.h"
#include "platform/serial/QtSerialLink.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "ui/terminal/ClockInWindow.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <pty.h>
#include <unistd.h>

using namespace kq;

namespace {

// Opens a pseudo-terminal pair with openpty. The path is empty if that fails. Both descriptors are
// closed on destruction, and copying is deleted so that no descriptor is closed twice.
class Pty final
{
public:
    Pty()
    {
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
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const QString &path() const { return m_path; }
    // Writes to the master side; returns true only if one write took every byte.
    bool Send(const QByteArray &bytes) const
    {
        return ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

private:
    // -1 marks a descriptor that was never opened, which the destructor skips.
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
    void aCardAtTheTerminalIsPunched();
};

void TestCardReaderPty::framesArriveAsOneBlock()
{
    Pty pty;
    // An empty path means openpty failed, and the rest of the test cannot run.
    QVERIFY(!pty.path().isEmpty());
    platform::QtSerialLink link;
    QList<QByteArray> blocks;
    // onBlock receives each block the link has gathered from the port.
    link.onBlock = [&blocks](const QByteArray &b) { blocks.append(b); };
    QVERIFY(link.Open(pty.path()));
    QVERIFY(link.IsOpen());

    QVERIFY(pty.Send(QByteArray::fromHex("020A00000186A0")));
    QTRY_COMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0], QByteArray::fromHex("020A00000186A0"));

    // The two extra bytes after the frame stay in the same nine-byte block.
    QVERIFY(pty.Send(QByteArray::fromHex("020A00000186A1EEFF")));
    QTRY_COMPARE(blocks.size(), 2);
    QCOMPARE(blocks[1], QByteArray::fromHex("020A00000186A1EEFF"));

    link.Close();
    QVERIFY(!link.IsOpen());
}

void TestCardReaderPty::aFrameInPiecesIsGathered()
{
    Pty pty;
    platform::QtSerialLink link;
    QList<QByteArray> blocks;
    link.onBlock = [&blocks](const QByteArray &b) { blocks.append(b); };
    QVERIFY(link.Open(pty.path()));
    // Only the first three bytes of the frame are sent.
    QVERIFY(pty.Send(QByteArray::fromHex("020A00")));
    // Let the short piece arrive on its own before the rest follows.
    QTest::qWait(100);
    // A partial frame gives no block; the block comes only once the remaining four bytes complete
    // it.
    QVERIFY(blocks.isEmpty());
    QVERIFY(pty.Send(QByteArray::fromHex("000186A0")));
    QTRY_COMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0], QByteArray::fromHex("020A00000186A0"));
}

void TestCardReaderPty::aMissingDeviceDoesNotOpen()
{
    platform::QtSerialLink link;
    // Open fails on a path that does not exist, and DiscardInput and Close on the unopened link
    // must still return normally.
    QVERIFY(!link.Open(QStringLiteral("/dev/kq-no-such-reader")));
    QVERIFY(!link.IsOpen());
    link.DiscardInput();
    link.Close();
}

void TestCardReaderPty::comNamesMapToTheSystemsPorts()
{
    // COMn maps to /dev/ttyS(n-1), and a path that is already a device path passes through
    // unchanged.
    QCOMPARE(platform::SerialDevicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(platform::SerialDevicePath(QStringLiteral("COM9")), QStringLiteral("/dev/ttyS8"));
    QCOMPARE(platform::SerialDevicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

void TestCardReaderPty::aCardAtTheTerminalIsPunched()
{
    Pty pty;
    test::TempDir data;
    test::TempDir program;
    test::FakeClock clock(QDateTime(QDate(2023, 3, 10), QTime(7, 58)));
    test::FakePrompter prompter;
    Session session;
    session.programDir = program.path();
    session.dataDir = data.path();
    session.sysParam = test::TerminalParams();
    session.sysParam.readerPort = 2;
    // Port 2 is mapped to the pty's slave path, so the terminal's reader opens the
    // pseudo-terminal.
    session.serialDevices.insert(2, pty.path());
    session.clock = &clock;
    session.prompter = &prompter;
    // The session builds a real QtSerialLink each time it needs a serial link.
    session.makeSerialLink = [] { return std::make_unique<platform::QtSerialLink>(); };
    test::AddStaff(data.path(), 2, QStringLiteral("100000"), QStringLiteral("张三"));

    QPointer<ui::ClockInWindow> window = new ui::ClockInWindow(session, nullptr);
    window->show();
    QVERIFY(window->Terminal().ReaderOpen());
    // One tick at 7:58 puts the terminal into the accepting state.
    window->CycleTick();
    QVERIFY(window->Terminal().Accepting());

    // The reader's frame for card 100000; the card timer takes it.
    QVERIFY(pty.Send(QByteArray::fromHex("020A00000186A0")));
    auto *result = window->findChild<QLabel *>(QStringLiteral("Label4"));
    QTRY_COMPARE(result->text(), QStringLiteral("OK!"));
    // Staff 2 now has the morning-on status in the attendance file.
    QCOMPARE(test::ReadAttendance(data.path(), 2).StatusWord(13, 3), kMorningOn);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
             QStringLiteral("张三\n\n当月出勤示意"));
    // The card number is cleared once the punch is handled.
    QVERIFY(window->Terminal().PendingCardNumber().isEmpty());

    // Stopped, the terminal keeps reading cards to answer them, and writes
    // nothing for them.
    clock.now.setTime(QTime(9, 0));
    window->CycleTick();
    QVERIFY(window->Terminal().ReaderOpen());
    // The attendance file's bytes are kept so that the unchanged comparison below shows the
    // stopped terminal wrote nothing.
    const QByteArray before = data.read(QStringLiteral("KQ_JL.DAT"));
    QVERIFY(pty.Send(QByteArray::fromHex("020A00000186A0")));
    QTRY_VERIFY(result->text() != QStringLiteral("OK!") && !result->text().isEmpty());
    QCOMPARE(data.read(QStringLiteral("KQ_JL.DAT")), before);
    // The window has no parent, so it is deleted here, while the session and the pty it uses still
    // exist.
    delete window;
}

QTEST_MAIN(TestCardReaderPty)
#include "test_card_reader_pty.moc"
