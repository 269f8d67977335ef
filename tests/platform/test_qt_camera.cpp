// The Qt camera on a machine without a camera: the preview stays grey with a
// note, pictures pushed into its sink become BMP files, and the terminal
// takes punches with camera attendance on without asking anyone anything.
#include "core/log/FileLog.h"
#include "core/records/DayStatus.h"
#include "core/records/SysParam.h"
#include "core/shell/Session.h"
#include "platform/camera/QtCamera.h"
#include "support/DiskFull.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"
#include "ui/terminal/ClockInWindow.h"

#include <QApplication>
#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPointer>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

using namespace kq;

namespace {

// A frame whose left half is one colour and right half another, so a
// picture saved upside down or mirrored shows.
QVideoFrame TwoColourFrame(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y,
                                x < size.width() / 2 ? left : (y < size.height() / 2 ? right : Qt::white));
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y),
                    size_t(size.width()) * 4);
    frame.unmap();
    return frame;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestQtCamera : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void previewIsGreyWithANoteWithoutACamera();
    void pushedFramesBecomeTheBmp();
    void aSecondSnapshotReplacesTheFirst();
    void noPictureOrNoFolderSkipsTheSnapshot();
    void aFullDiskLeavesNoCutSnapshot();
    void theTerminalPunchesWithoutACamera();

private:
    std::unique_ptr<test::TempDir> m_dir;
    QString m_log;
    Session m_session;
    QWidget m_host;
};

void TestQtCamera::initTestCase()
{
    // The facts these tests rely on: no camera on the machine.
    if (!QMediaDevices::videoInputs().isEmpty())
        QSKIP("a camera is attached; these tests describe a machine without one");
}

void TestQtCamera::init()
{
    m_dir = std::make_unique<test::TempDir>();
    m_log = m_dir->file(QStringLiteral("kq.log"));
    FileLog::Install(m_log);
    m_session = Session();
    m_host.resize(680, 508);
}

void TestQtCamera::cleanup()
{
    FileLog::Uninstall();
    m_dir.reset();
}

void TestQtCamera::previewIsGreyWithANoteWithoutACamera()
{
    m_session.cameraChoice = QStringLiteral("USB Camera");
    platform::QtCamera camera(m_session);
    QVERIFY(!camera.OpenPreview()); // no window to show it in yet
    camera.SetHost(&m_host);
    QVERIFY(camera.OpenPreview());
    auto *preview = m_host.findChild<QWidget *>(QStringLiteral("CaptureWindow"));
    QVERIFY(preview);
    QCOMPARE(preview->geometry(), QRect(88, 121, 320, 230));
    QCOMPARE(camera.Note(), platform::QtCamera::kNoCameraNote);
    QVERIFY(ReadAll(m_log).contains("kq.camera: no camera on this computer"));

    // The preview is grey where no picture is.
    m_host.show();
    const QImage shot = preview->grab().toImage();
    QCOMPARE(shot.pixelColor(10, 10), QColor(160, 160, 160));

    camera.ClosePreview();
    QVERIFY(!m_host.findChild<QWidget *>(QStringLiteral("CaptureWindow")));
    QVERIFY(!camera.VideoSink());
}

void TestQtCamera::pushedFramesBecomeTheBmp()
{
    m_session.fullScreenMode = true;
    m_session.scaleX = 1.5;
    m_session.scaleY = 1.25;
    platform::QtCamera camera(m_session);
    camera.SetHost(&m_host);
    QVERIFY(camera.OpenPreview());
    auto *preview = m_host.findChild<QWidget *>(QStringLiteral("CaptureWindow"));
    QCOMPARE(preview->geometry(), QRect(132, 151, 320, 230)); // moved, not enlarged
    QVERIFY(camera.VideoSink());

    camera.VideoSink()->setVideoFrame(TwoColourFrame({64, 48}, Qt::red, Qt::blue));
    camera.VideoSink()->setVideoFrame(TwoColourFrame({640, 480}, QColor(0, 128, 0), QColor(0, 0, 255)));
    // The folder does not exist yet; the snapshot makes it.
    const QString path =
        QDir(m_dir->file(QStringLiteral("KQ_SXDA"))).filePath(QStringLiteral("1001(2023-3-10-上午上班).BMP"));
    QVERIFY(camera.TakeSnapshot(path));

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage saved = reader.read();
    QCOMPARE(saved.size(), QSize(640, 480)); // the latest frame, whole
    QCOMPARE(saved.pixelColor(10, 10), QColor(0, 128, 0));
    QCOMPARE(saved.pixelColor(630, 10), QColor(0, 0, 255));
    QCOMPARE(saved.pixelColor(630, 470), QColor(Qt::white));
    QVERIFY(ReadAll(path).startsWith("BM"));
}

void TestQtCamera::aSecondSnapshotReplacesTheFirst()
{
    platform::QtCamera camera(m_session);
    camera.SetHost(&m_host);
    QVERIFY(camera.OpenPreview());
    const QString path = m_dir->file(QStringLiteral("1001(2023-3-10-上午上班).BMP"));
    camera.VideoSink()->setVideoFrame(TwoColourFrame({320, 240}, Qt::red, Qt::red));
    QVERIFY(camera.TakeSnapshot(path));
    camera.VideoSink()->setVideoFrame(TwoColourFrame({160, 120}, Qt::yellow, Qt::yellow));
    QVERIFY(camera.TakeSnapshot(path));
    const QImage saved(path);
    QCOMPARE(saved.size(), QSize(160, 120));
    QCOMPARE(saved.pixelColor(5, 5), QColor(Qt::yellow));
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.BMP")}, QDir::Files).size(), 1);
}

void TestQtCamera::noPictureOrNoFolderSkipsTheSnapshot()
{
    platform::QtCamera camera(m_session);
    const QString path = m_dir->file(QStringLiteral("a.BMP"));
    QVERIFY(!camera.TakeSnapshot(path)); // not open
    camera.SetHost(&m_host);
    QVERIFY(camera.OpenPreview());
    QVERIFY(!camera.TakeSnapshot(path)); // open, but no picture yet
    QVERIFY(!QFile::exists(path));
    QVERIFY(ReadAll(m_log).contains("the camera has given no picture"));

    // A folder that cannot be made: a file stands where it should be.
    m_dir->write(QStringLiteral("KQ_SXDA"), "not a folder");
    camera.VideoSink()->setVideoFrame(TwoColourFrame({32, 32}, Qt::red, Qt::red));
    QVERIFY(
        !camera.TakeSnapshot(QDir(m_dir->file(QStringLiteral("KQ_SXDA"))).filePath(QStringLiteral("b.BMP"))));
    QVERIFY(ReadAll(m_log).contains("cannot be created"));
    QVERIFY(camera.TakeSnapshot(path)); // the camera itself still works
}

// A picture the disk cannot take whole is not left cut under its name, and
// an earlier one of the same name stays; the log says why.
void TestQtCamera::aFullDiskLeavesNoCutSnapshot()
{
    platform::QtCamera camera(m_session);
    camera.SetHost(&m_host);
    QVERIFY(camera.OpenPreview());
    const QString folder = m_dir->file(QStringLiteral("KQ_SXDA"));
    QVERIFY(QDir().mkpath(folder));
    const QString earlier = QDir(folder).filePath(QStringLiteral("1001(2023-3-10-上午上班).BMP"));
    const QString fresh = QDir(folder).filePath(QStringLiteral("1002(2023-3-10-上午上班).BMP"));
    camera.VideoSink()->setVideoFrame(TwoColourFrame({32, 24}, Qt::red, Qt::red));
    QVERIFY(camera.TakeSnapshot(earlier));
    const QByteArray kept = ReadAll(earlier);
    // Small enough to sit whole in a file's write buffer: the refusal comes
    // only when the last bytes go out.
    camera.VideoSink()->setVideoFrame(TwoColourFrame({64, 48}, Qt::yellow, Qt::yellow));
    {
        test::DiskFullAt full(4096); // the picture takes 9 kB
        QVERIFY(!camera.TakeSnapshot(earlier));
        QVERIFY(!camera.TakeSnapshot(fresh));
    }
    QCOMPARE(ReadAll(earlier), kept);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(earlier).fileName()});
    QVERIFY(ReadAll(m_log).contains("no snapshot: cannot write"));
    QVERIFY2(ReadAll(m_log).contains("File too large"), "the log gives the system's reason");
    QVERIFY(camera.TakeSnapshot(fresh)); // with room again
    QCOMPARE(QImage(fresh).size(), QSize(64, 48));
}

void TestQtCamera::theTerminalPunchesWithoutACamera()
{
    test::TempDir data;
    test::FakeClock clock;
    test::FakePrompter prompter;
    test::FakeSound sound;
    test::FakeShutdown shutdown;
    m_session.programDir = m_dir->path();
    m_session.dataDir = data.path();
    m_session.sysParam = test::TerminalParams();
    m_session.sysParam.graceMinutes = 10; // camera attendance on
    m_session.sysParam.storagePath = m_dir->path();
    m_session.clock = &clock;
    m_session.prompter = &prompter;
    m_session.sound = &sound;
    m_session.shutdown = &shutdown;
    test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    platform::QtCamera camera(m_session);
    m_session.camera = &camera;
    QWidget menu;

    clock.now = QDateTime(QDate(2023, 3, 10), QTime(8, 5));
    QPointer<ui::ClockInWindow> w = new ui::ClockInWindow(m_session, &menu);
    camera.SetHost(w);
    w->show();
    w->CycleTick();
    QVERIFY(w->Terminal().CameraOpen());
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("CaptureWindow")));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("CaptureNote"))->text(),
             platform::QtCamera::kNoCameraNote);

    auto *entry = w->findChild<QLineEdit *>(QStringLiteral("Text1"));
    QTest::keyClicks(entry, QStringLiteral("1001"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label4"))->text(), QStringLiteral("OK!"));
    QCOMPARE(test::ReadAttendance(data.path(), 2).StatusWord(13, 3), std::int32_t(kMorningOn));
    QVERIFY(ReadAll(m_log).contains("no snapshot"));

    // The stop state closes the preview and shows the stop text.
    clock.now = QDateTime(QDate(2023, 3, 10), QTime(8, 20, 1));
    w->CycleTick();
    QVERIFY(!w->Terminal().CameraOpen());
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("CaptureWindow")));
    QCOMPARE(m_session.noticeText, ClockInTerminal::kStopText);

    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); // the background: leave
    QTRY_VERIFY(!w);
    QVERIFY(prompter.warnings.isEmpty());
    QVERIFY(prompter.questions.isEmpty());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible() || top == &m_host, qPrintable(top->objectName()));
}

QTEST_MAIN(TestQtCamera)
#include "test_qt_camera.moc"
