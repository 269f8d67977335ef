#include "core/records/FileSync.h"

#include <unistd.h>

namespace kq {

bool SyncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::fsync(fd) == 0;
}

} // namespace kq
