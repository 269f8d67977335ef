#pragma once

#include <QString>

namespace kq {

// The clock-in terminal's camera: a live preview and still pictures.
class Camera
{
public:
    virtual ~Camera() = default;
    virtual bool OpenPreview() = 0;
    virtual void ClosePreview() = 0;
    // Saves the latest picture as a BMP file; false when there is none.
    virtual bool TakeSnapshot(const QString &path) = 0;
};

} // namespace kq
