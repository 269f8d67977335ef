#pragma once

#include <QFile>

namespace kq {

// Flushes Qt's buffer and asks the system to put the bytes on the disk, so
// that a change reported to the user survives a crash or a power cut.
bool SyncToDisk(QFile &file);

} // namespace kq
