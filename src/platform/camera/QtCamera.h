#pragma once

#include "core/ports/Camera.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QCamera;
class QLabel;
class QMediaCaptureSession;
class QVideoSink;
class QVideoWidget;
class QWidget;

namespace kq {
struct Session;
}

namespace kq::platform {

// The clock-in terminal's camera through Qt Multimedia: the camera kq.ini
// names, else the first one, previewed in a 320 x 230 child of the window
// the host gives. Without a working camera the preview stays grey with a
// short note and the reason goes to the log; nothing ever asks the user.
class QtCamera final : public QObject, public Camera
{
    Q_OBJECT
public:
    explicit QtCamera(const Session &session, QObject *parent = nullptr);
    ~QtCamera() override;

    // The window the next preview opens in (the clock-in window).
    void SetHost(QWidget *host);

    bool OpenPreview() override;
    void ClosePreview() override;
    bool TakeSnapshot(const QString &path) override;

    // For tests: the preview's frame sink and its note; null while closed.
    QVideoSink *VideoSink() const;
    QString Note() const;

    static const QString kNoCameraNote;
    static const QString kCameraFailedNote;

private:
    void StartCamera();
    void StopCamera();
    void Fail(const QString &note, const QString &reason);
    void CheckStillPresent();

    const Session &m_session;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_preview; // CaptureWindow, owned by the host
    QPointer<QVideoWidget> m_video;
    QPointer<QLabel> m_note;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_capture = nullptr;
    QByteArray m_deviceId;
};

} // namespace kq::platform
