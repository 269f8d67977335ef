/*
 * Identifies a file on POSIX systems by its device and inode numbers, read from an open descriptor
 * or from a path; any failure gives the default, empty FileId.
 */
#include "core/records/FileId.h"

#include <QFile>

#include <sys/stat.h>

namespace kq {

namespace {
FileId FromStat(const struct stat &info)
{
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino), true};
}
} // namespace

FileId IdOfOpenFile(const QFileDevice &file)
{
    struct stat info
    {
    };
    const int fd = file.handle();
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    return FromStat(info);
}

FileId IdOfPath(const QString &path)
{
    struct stat info
    {
    };
    // lstat describes a link at the path itself, not its target.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return FromStat(info);
}

} // namespace kq
