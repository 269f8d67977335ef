/*
 * Opens files on Windows with the same refusals as on POSIX systems. Links and junctions are
 * refused by name before any open. After an existing file is opened for reading or appending, its
 * handle must be of disk type, which rules out devices and pipes. Each function returns an empty
 * Status on success, or a failure naming the path.
 */
#include "core/records/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <io.h>
#include <windows.h>

namespace kq {

namespace {

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool IsDiskFile(const QFile &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // _get_osfhandle maps the C runtime descriptor to the Windows handle whose type is asked.
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
}

} // namespace

bool IsLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

Status OpenRegularFile(QFile &file, const QString &path, bool *missing)
{
    if (missing)
        *missing = false;
    if (IsLink(path))
        return Status::failure(
            QStringLiteral("%1 是符号链接，不读取（请直接给出文件本身）").arg(Shown(path)));
    const QFileInfo info(path);
    // Only this case sets missing; a link, a folder or a failed open leaves it false.
    if (!info.exists()) {
        if (missing)
            *missing = true;
        return Status::failure(QStringLiteral("无法打开文件 %1：文件不存在").arg(Shown(path)));
    }
    if (!info.isFile())
        return Status::failure(
            QStringLiteral("%1 不是普通文件（是目录、设备或管道），不读取").arg(Shown(path)));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("无法打开文件 %1：%2").arg(Shown(path), file.errorString()));
    // The name may change between the checks and the open, so the opened handle itself is checked,
    // and the file is closed again when it is not on disk.
    if (!IsDiskFile(file)) {
        file.close();
        return Status::failure(
            QStringLiteral("%1 不是普通文件（是目录、设备或管道），不读取").arg(Shown(path)));
    }
    return {};
}

Status CreateNewFile(QFile &file, const QString &path)
{
    // CREATE_NEW underneath: refused when anything, a link included, has
    // the name.
    if (IsLink(path))
        return Status::failure(QStringLiteral("无法创建文件 %1：已有同名的文件或链接").arg(Shown(path)));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        return Status::failure(QStringLiteral("无法创建文件 %1：%2").arg(Shown(path), file.errorString()));
    return {};
}

Status OpenForAppend(QFile &file, const QString &path)
{
    if (IsLink(path))
        return Status::failure(QStringLiteral("%1 是符号链接，不写入").arg(Shown(path)));
    file.setFileName(path);
    // The file is opened or created, and Append sends every write to the end.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return Status::failure(QStringLiteral("无法打开文件 %1：%2").arg(Shown(path), file.errorString()));
    if (!IsDiskFile(file)) {
        file.close();
        return Status::failure(
            QStringLiteral("%1 不是普通文件（是目录、设备或管道），不写入").arg(Shown(path)));
    }
    return {};
}

} // namespace kq
