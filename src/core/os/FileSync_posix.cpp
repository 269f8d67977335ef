/*
 * Pushes written data to the disk: Qt's buffer is flushed first, then fsync runs on the
 * descriptor. A directory is synced so that renames and removals in it last.
 */
#include "core/records/FileSync.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace kq {

bool SyncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::fsync(fd) == 0;
}

bool SyncDirectory(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace kq
