/*
 * Identifies a file on Windows by its volume serial number and its 64-bit file index, read through
 * a handle; any failure gives the default, empty FileId.
 */
#include "core/records/FileId.h"

#include <QDir>
#include <QFileDevice>

#include <io.h>
#include <windows.h>

namespace kq {

namespace {
FileId FromHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
        return {};
    // The index arrives as two 32-bit halves: the high half is shifted up 32 bits and ORed with
    // the low one.
    return {info.dwVolumeSerialNumber, (static_cast<quint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            true};
}
} // namespace

FileId IdOfOpenFile(const QFileDevice &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return {};
    return FromHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

FileId IdOfPath(const QString &path)
{
    // Access 0 asks only for metadata. Backup semantics lets a folder be opened, and the
    // reparse-point flag identifies a link itself rather than its target.
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const FileId id = FromHandle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    return id;
}

} // namespace kq
