#include "core/records/FileLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kq {

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock()
{
    Release();
}

bool FileLock::Held() const
{
    return m_handle >= 0;
}

namespace {
bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

FileLock::Outcome FileLock::Take()
{
    if (Held())
        return Outcome::Taken;
    m_problem.clear();
    const QString shown = QDir::toNativeSeparators(m_path);
    const QByteArray path = QFile::encodeName(m_path);
    // A holder removes the file as it lets go. Whoever locked the file just
    // removed (or replaced) holds nothing: it opens the name again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Never through a link planted under the lock's name, and never
        // handed on to a program this one starts.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            if (error == EISDIR)
                m_problem = QStringLiteral("锁文件 %1 是一个目录，无法加锁；请删除或改名这个目录").arg(shown);
            else if (error == ELOOP)
                m_problem = QStringLiteral("锁文件 %1 是一个符号链接，无法加锁；请删除这个链接").arg(shown);
            else if (error == EACCES || error == EPERM || error == EROFS)
                m_problem = QStringLiteral("无权建立锁文件 %1（目录或文件只读，或权限不足）").arg(shown);
            else
                m_problem = QStringLiteral("无法建立锁文件 %1（磁盘已满或目录不可写）").arg(shown);
            return Outcome::Failed;
        }
        struct stat opened
        {
        };
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            m_problem = QStringLiteral("锁文件 %1 不是普通文件，无法加锁；请删除它").arg(shown);
            return Outcome::Failed;
        }
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Outcome::HeldByAnother;
            m_problem = QStringLiteral("无法给锁文件 %1 加锁（文件系统不支持）").arg(shown);
            return Outcome::Failed;
        }
        struct stat named
        {
        };
        if (::lstat(path.constData(), &named) != 0 || !SameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        m_handle = fd;
        // For whoever looks at the file: who holds it. A failure to say so
        // changes nothing about the lock.
        const QByteArray holder = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n' +
                                  QSysInfo::machineHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0)
            static_cast<void>(::pwrite(fd, holder.constData(), static_cast<size_t>(holder.size()), 0));
        return Outcome::Taken;
    }
    m_problem = QStringLiteral("锁文件 %1 不断被别的程序换掉，无法加锁").arg(shown);
    return Outcome::Failed;
}

void FileLock::Release()
{
    if (m_handle < 0)
        return;
    const int fd = static_cast<int>(m_handle);
    m_handle = -1;
    // Removed while still held, so that nobody can lock the name between
    // the removal and the close; a holder that dies leaves the file behind,
    // unlocked, and the next one takes it.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat opened
    {
    };
    struct stat named
    {
    };
    if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && SameFile(opened, named))
        ::unlink(path.constData());
    ::close(fd);
}

} // namespace kq
