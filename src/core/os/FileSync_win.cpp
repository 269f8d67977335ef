#include "core/records/FileSync.h"

#include <io.h>

namespace kq {

bool SyncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::_commit(fd) == 0;
}

bool SyncDirectory(const QString &)
{
    // Renames and removals reach the disk with the files' metadata here.
    return true;
}

} // namespace kq
