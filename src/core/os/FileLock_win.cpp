/*
 * Takes an exclusive, non-blocking lock on the whole lock file on Windows and keeps the open
 * handle in m_handle until Release closes it, which also drops the lock. Take reports Taken,
 * HeldByAnother or Failed; on Failed, the reason is in m_problem.
 */
#include "core/records/FileLock.h"

#include <QDir>

#include <windows.h>

namespace kq {

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock()
{
    Release();
}

bool FileLock::Held() const
{
    return m_handle != -1;
}

FileLock::Outcome FileLock::Take()
{
    if (Held())
        return Outcome::Taken;
    m_problem.clear();
    const QString shown = QDir::toNativeSeparators(m_path);
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(shown.utf16()),
                                      GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_problem = QStringLiteral("无法建立锁文件 %1（目录不可写或权限不足）").arg(shown);
        return Outcome::Failed;
    }
    OVERLAPPED whole{};
    // The range MAXDWORD:MAXDWORD from offset 0 covers every byte the file could have. Failing
    // immediately turns a lock someone else holds into an error instead of a wait.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &whole)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return Outcome::HeldByAnother;
        m_problem = QStringLiteral("无法给锁文件 %1 加锁").arg(shown);
        return Outcome::Failed;
    }
    m_handle = reinterpret_cast<qintptr>(file);
    return Outcome::Taken;
}

void FileLock::Release()
{
    if (m_handle == -1)
        return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

} // namespace kq
