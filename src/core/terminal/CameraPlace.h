#pragma once

#include <QPoint>
#include <QSize>
#include <QStringList>

namespace kq {

struct Session;

// The live preview keeps this size whatever the window's scale.
inline constexpr QSize kPreviewSize{320, 230};
// About 15 pictures a second.
inline constexpr int kPreviewFrameRate = 15;

// Where the preview sits in the clock-in window: a fixed fraction of the
// window's design size, moved with the layout in full-screen mode.
QPoint PreviewOrigin(const Session &session);

// Which of the machine's cameras to use: the one kq.ini names (by its
// description or its id, case and outer spaces ignored), else the first.
// -1 when the machine has none.
int ChooseCamera(const QStringList &descriptions, const QStringList &ids, const QString &choice);

} // namespace kq
