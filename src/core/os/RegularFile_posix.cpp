/*
 * Opens files on POSIX systems so that only a regular file at the very name is used. O_NOFOLLOW
 * refuses links. When an existing file is opened, a check on the descriptor refuses folders,
 * devices and pipes, and Adopt hands a descriptor that passes to the QFile. Each function returns
 * an empty Status on success, or a failure with a message naming the path. Every open is
 * close-on-exec and is retried when a signal interrupts it.
 */
#include "core/records/RegularFile.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kq {

namespace {

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Hands an open descriptor to `file`, which closes it from then on.
Status Adopt(QFile &file, int fd, QIODevice::OpenMode mode, const QString &path)
{
    file.setFileName(path);
    // When the QFile refuses the descriptor, it is closed here, so every failure path ends with it
    // closed.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Status::failure(QStringLiteral("无法打开文件 %1：%2").arg(Shown(path), file.errorString()));
    }
    return {};
}

} // namespace

Status OpenRegularFile(QFile &file, const QString &path, bool *missing)
{
    if (missing)
        *missing = false;
    // Not following a link, and not waiting for a writer to open a FIFO:
    // what the name holds is looked at before anything is read from it.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // missing is set only for ENOENT, so a caller can tell an absent file from one that could
        // not be opened.
        if (error == ENOENT && missing)
            *missing = true;
        if (error == ELOOP)
            return Status::failure(
                QStringLiteral("%1 是符号链接，不读取（请直接给出文件本身）").arg(Shown(path)));
        return Status::failure(QStringLiteral("无法打开文件 %1：%2").arg(Shown(path), Reason(error)));
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Status::failure(
            QStringLiteral("%1 不是普通文件（是目录、设备或管道），不读取").arg(Shown(path)));
    }
    // A regular file never blocks; the flag is dropped all the same so that
    // reads behave as they always do.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return Adopt(file, fd, QIODevice::ReadOnly, path);
}

Status CreateNewFile(QFile &file, const QString &path)
{
    int fd = -1;
    do {
        // O_EXCL with O_CREAT fails with EEXIST when anything already has the name, a dangling
        // link included.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST)
            return Status::failure(QStringLiteral("无法创建文件 %1：已有同名的文件或链接").arg(Shown(path)));
        return Status::failure(QStringLiteral("无法创建文件 %1：%2").arg(Shown(path), Reason(error)));
    }
    return Adopt(file, fd, QIODevice::ReadWrite | QIODevice::Unbuffered, path);
}

Status OpenForAppend(QFile &file, const QString &path)
{
    int fd = -1;
    do {
        // The file is created if absent, and O_APPEND sends every write to the current end.
        // O_NONBLOCK keeps a FIFO at the name from blocking the open before the check below
        // rejects it.
        fd = ::open(QFile::encodeName(path).constData(),
                    O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return Status::failure(QStringLiteral("%1 是符号链接，不写入").arg(Shown(path)));
        return Status::failure(QStringLiteral("无法打开文件 %1：%2").arg(Shown(path), Reason(error)));
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Status::failure(
            QStringLiteral("%1 不是普通文件（是目录、设备或管道），不写入").arg(Shown(path)));
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return Adopt(file, fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, path);
}

bool IsLink(const QString &path)
{
    struct stat info
    {
    };
    // lstat looks at the name itself, so a link counts as one even when its target is missing.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace kq
