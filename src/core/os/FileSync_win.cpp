#include "core/records/FileSync.h"

#include <io.h>

namespace kq {

bool SyncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    return fd >= 0 && ::_commit(fd) == 0;
}

} // namespace kq
