/*
 * Shows a live camera preview inside a child frame of the host window and saves the current
 * picture as a BMP on request. OpenPreview builds the frame, its video widget and its note label.
 * StartCamera then picks a device, wires a QCamera through a QMediaCaptureSession into the
 * widget's sink, and watches for the device to vanish. Any camera error or disconnection goes
 * through Fail, which logs the reason, tears the camera down with StopCamera and replaces the
 * picture with a note; the frame itself stays until ClosePreview. TakeSnapshot reads the last
 * frame the sink holds, so it succeeds only while a preview is open and has received a picture.
 */
#include "platform/camera/QtCamera.h"

#include "core/log/Log.h"
#include "core/records/WholeFile.h"
#include "core/shell/Session.h"
#include "core/terminal/CameraPlace.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <limits>

namespace kq::platform {

// These are the two notes Fail puts in the preview: the first when no device can be chosen, the
// second for camera errors and disconnection.
const QString QtCamera::kNoCameraNote = QStringLiteral("未检测到摄像头");
const QString QtCamera::kCameraFailedNote = QStringLiteral("摄像头无法使用");

namespace {

// A format that delivers about the wanted rate at the smallest picture that
// still fills the preview; the device's own choice when none fits.
QCameraFormat PreviewFormat(const QCameraDevice &device)
{
    // A default QCameraFormat is null and is returned when no format passes both filters;
    // StartCamera then leaves the device's own format in place.
    QCameraFormat best;
    qint64 bestArea = std::numeric_limits<qint64>::max();
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        // Formats whose frame-rate range does not contain the wanted rate are skipped.
        if (format.minFrameRate() > kPreviewFrameRate || format.maxFrameRate() < kPreviewFrameRate)
            continue;
        if (size.width() < kPreviewSize.width() || size.height() < kPreviewSize.height())
            continue;
        // The area is computed in 64 bits and the smallest one wins; between two equal areas the
        // format listed first stays, because the comparison is strict.
        const qint64 area = qint64(size.width()) * size.height();
        if (area < bestArea) {
            bestArea = area;
            best = format;
        }
    }
    return best;
}

} // namespace

QtCamera::QtCamera(const Session &session, QObject *parent) : QObject(parent), m_session(session) {}

QtCamera::~QtCamera()
{
    ClosePreview();
}

void QtCamera::SetHost(QWidget *host)
{
    m_host = host;
}

bool QtCamera::OpenPreview()
{
    // Closing first means a second call replaces the earlier frame and camera rather than stacking
    // another one on the host.
    ClosePreview();
    if (!m_host) {
        qCWarning(kqCamera) << "no window to show the camera preview in";
        return false;
    }
    // The frame is a child of the host, so it is drawn over the host and is deleted with it if the
    // host goes first; m_preview is a QPointer and then reads null.
    auto *frame = new QFrame(m_host);
    frame->setObjectName(QStringLiteral("CaptureWindow"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    frame->setGeometry(QRect(PreviewOrigin(m_session), kPreviewSize));
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QColor(160, 160, 160));
    pal.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(pal);
    frame->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    m_video = new QVideoWidget(frame);
    m_video->setObjectName(QStringLiteral("CaptureVideo"));
    m_video->setAspectRatioMode(Qt::IgnoreAspectRatio); // the picture is stretched to the preview
    layout->addWidget(m_video);
    m_note = new QLabel(frame);
    m_note->setObjectName(QStringLiteral("CaptureNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    // Grey until a picture arrives.
    m_video->hide();
    m_note->hide();
    // The video widget is shown only on a valid frame and only while no note is showing, so a late
    // frame arriving after Fail cannot cover the note.
    connect(m_video->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
        if (m_video && f.isValid() && m_video->isHidden() && (!m_note || m_note->isHidden()))
            m_video->show();
    });
    m_preview = frame;
    frame->raise();
    frame->show();

    // OpenPreview returns true once the frame exists, even if StartCamera then fails; that failure
    // shows as the note instead.
    StartCamera();
    return true;
}

void QtCamera::StartCamera()
{
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    QStringList names;
    QStringList ids;
    for (const QCameraDevice &d : devices) {
        names.append(d.description());
        ids.append(QString::fromUtf8(d.id()));
    }
    const QString &choice = m_session.cameraChoice;
    // A negative index means ChooseCamera found no device to use.
    const int index = ChooseCamera(names, ids, choice);
    if (index < 0) {
        Fail(kNoCameraNote, QStringLiteral("no camera on this computer"));
        return;
    }
    // When the configured name matches neither the chosen device's description nor its id
    // (trimmed, case-insensitive), the index is a fallback, and this is only logged.
    if (!choice.trimmed().isEmpty() &&
        names.at(index).trimmed().compare(choice.trimmed(), Qt::CaseInsensitive) != 0 &&
        ids.at(index).trimmed().compare(choice.trimmed(), Qt::CaseInsensitive) != 0)
        qCWarning(kqCamera) << "camera" << choice << "named in kq.ini not found; using" << names.at(index);

    const QCameraDevice &device = devices.at(index);
    // The id is kept so CheckStillPresent can look the device up again after the device list
    // changes.
    m_deviceId = device.id();
    m_camera = new QCamera(device, this);
    const QCameraFormat format = PreviewFormat(device);
    if (!format.isNull())
        m_camera->setCameraFormat(format);
    m_capture = new QMediaCaptureSession(this);
    m_capture->setCamera(m_camera);
    m_capture->setVideoOutput(m_video.data());
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError)
            Fail(kCameraFailedNote, QStringLiteral("camera error: %1").arg(text));
    });
    // The watcher is a child of the camera, so deleting the camera in StopCamera also ends these
    // notifications.
    auto *watcher = new QMediaDevices(m_camera);
    connect(watcher, &QMediaDevices::videoInputsChanged, this, &QtCamera::CheckStillPresent);
    m_camera->start();
}

void QtCamera::CheckStillPresent()
{
    // After StopCamera has cleared the camera this does nothing; otherwise it fails only when the
    // kept id is no longer among the video inputs.
    if (!m_camera)
        return;
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        if (d.id() == m_deviceId)
            return;
    Fail(kCameraFailedNote, QStringLiteral("the camera was disconnected"));
}

void QtCamera::Fail(const QString &note, const QString &reason)
{
    qCWarning(kqCamera).noquote() << reason;
    // Fail can run from inside the camera's own errorOccurred signal, which is why StopCamera
    // defers deletion rather than deleting at once.
    StopCamera();
    if (m_video)
        m_video->hide();
    if (m_note) {
        m_note->setText(note);
        m_note->show();
    }
}

void QtCamera::StopCamera()
{
    // The session is detached from the output and from the camera before the camera stops, so
    // nothing keeps feeding the video widget.
    if (m_capture) {
        m_capture->setVideoOutput(nullptr);
        m_capture->setCamera(nullptr);
    }
    if (m_camera) {
        // Disconnecting from this drops the errorOccurred handler, so stopping cannot call Fail
        // again. deleteLater keeps the camera alive until its current signal returns, and clearing
        // the pointers makes a second call do nothing.
        m_camera->disconnect(this);
        m_camera->stop();
        m_camera->deleteLater();
        m_camera = nullptr;
    }
    if (m_capture) {
        m_capture->deleteLater();
        m_capture = nullptr;
    }
}

void QtCamera::ClosePreview()
{
    StopCamera();
    // Deleting the frame also deletes the video widget and the note inside it; if the host already
    // destroyed the frame, the QPointer is null and the delete does nothing.
    delete m_preview.data();
    m_preview = nullptr;
    m_video = nullptr;
    m_note = nullptr;
}

bool QtCamera::TakeSnapshot(const QString &path)
{
    if (!m_video) {
        qCWarning(kqCamera) << "no snapshot: the preview is not open";
        return false;
    }
    // This is the frame the sink last received; it stays invalid until the camera has delivered
    // one.
    const QVideoFrame frame = m_video->videoSink()->videoFrame();
    if (!frame.isValid()) {
        qCWarning(kqCamera).noquote()
            << "no snapshot for" << QDir::toNativeSeparators(path) << ": the camera has given no picture";
        return false;
    }
    // A fixed 24-bit RGB format makes the saved picture the same whatever pixel format the camera
    // delivers.
    const QImage image = frame.toImage().convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) {
        qCWarning(kqCamera).noquote()
            << "no snapshot for" << QDir::toNativeSeparators(path) << ": the picture could not be converted";
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        qCWarning(kqCamera).noquote()
            << "no snapshot: the folder" << QDir::toNativeSeparators(folder) << "cannot be created";
        return false;
    }
    // The picture replaces an older one with the same name only once whole
    // and on the disk; a full disk leaves no cut picture under the name.
    QByteArray bmp;
    {
        // The buffer goes out of scope before bmp is used, so it is closed by then and bmp holds
        // the whole encoding.
        QBuffer buffer(&bmp);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP")) {
            qCWarning(kqCamera).noquote() << "no snapshot for" << QDir::toNativeSeparators(path)
                                          << ": the picture could not be encoded";
            return false;
        }
    }
    if (const Status written = WriteWholeFile(path, bmp); !written) {
        qCWarning(kqCamera).noquote() << "no snapshot: cannot write" << written.error();
        return false;
    }
    return true;
}

QVideoSink *QtCamera::VideoSink() const
{
    return m_video ? m_video->videoSink() : nullptr;
}

QString QtCamera::Note() const
{
    // This is empty both while the preview is closed and while the picture is being shown.
    return m_note && !m_note->isHidden() ? m_note->text() : QString();
}

} // namespace kq::platform
