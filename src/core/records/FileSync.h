#pragma once

#include <QFile>

namespace kq {

// Flushes Qt's buffer and asks the system to put the bytes on the disk, so
// that a change reported to the user survives a crash or a power cut.
bool SyncToDisk(QFileDevice &file);

// Pushes a directory's entries (created, renamed, removed files) to the
// disk, where the system needs that done apart from the files' contents.
bool SyncDirectory(const QString &path);

} // namespace kq
