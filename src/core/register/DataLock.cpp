/*
 * Gives each data directory one in-process holder of its file lock. A registry keyed by the
 * directory's absolute path keeps weak references, so every DataLock of the same directory shares
 * one FileLock. That FileLock is let go only when the last holder releases or is destroyed.
 */
#include "core/register/DataLock.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace kq::reg {

namespace {

std::mutex &RegistryMutex()
{
    static std::mutex m;
    return m;
}

// Entries are never erased; an expired weak pointer reads as no holder, and the next Take replaces
// it.
std::map<QString, std::weak_ptr<FileLock>> &Registry()
{
    static std::map<QString, std::weak_ptr<FileLock>> r;
    return r;
}

} // namespace

DataLock::DataLock(QString dataDir) : m_dataDir(std::move(dataDir)) {}

DataLock::~DataLock()
{
    Release();
}

Status DataLock::Refusal() const
{
    return Status::failure(m_error, m_message);
}

QString DataLock::Path() const
{
    return QDir(m_dataDir).filePath(kDataLockName);
}

DataLock::Outcome DataLock::Take()
{
    if (m_held)
        return Outcome::Taken;
    m_message.clear();
    const QString key = QFileInfo(m_dataDir).absoluteFilePath();
    std::lock_guard<std::mutex> guard(RegistryMutex());
    if (std::shared_ptr<FileLock> shared = Registry()[key].lock()) {
        m_held = std::move(shared);
        return Outcome::Taken;
    }
    auto lock = std::make_shared<FileLock>(Path());
    const Outcome outcome = lock->Take();
    switch (outcome) {
    case Outcome::Taken:
        Registry()[key] = lock;
        m_held = std::move(lock);
        break;
    case Outcome::HeldByAnother:
        m_error = LockError::HeldByAnother;
        m_message = QStringLiteral("数据目录 %1 正由另一个程序写入（锁文件 %2），请等它结束后再试")
                        .arg(QDir::toNativeSeparators(m_dataDir), QDir::toNativeSeparators(Path()));
        break;
    case Outcome::Failed:
        m_error = LockError::Failed;
        m_message = lock->Problem();
        break;
    }
    return outcome;
}

Status DataLock::TakeOrRefuse()
{
    return Take() == Outcome::Taken ? Status() : Refusal();
}

void DataLock::Release()
{
    // This runs under the registry mutex, so a last FileLock is fully destroyed before another
    // thread's Take can see the expired entry and build a new one for the same path.
    std::lock_guard<std::mutex> guard(RegistryMutex());
    m_held.reset();
}

} // namespace kq::reg
