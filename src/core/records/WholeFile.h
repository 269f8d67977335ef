#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace kq {

// Replaces the file at `path` with `bytes` as a whole: written beside it
// under a temporary name, pushed to the disk, then renamed over it. A write
// the disk refuses (a full disk) leaves the old file, or none, and no
// temporary file; the failure names the file and the reason.
Status WriteWholeFile(const QString &path, const QByteArray &bytes);
// The same with the bytes written by `write` as it makes them, for files too
// large to hold first; `write` answers false when a write fell short.
Status WriteWholeFile(const QString &path, const std::function<bool(QIODevice &out)> &write);

} // namespace kq
