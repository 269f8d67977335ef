#pragma once

#include "core/records/FileLock.h"
#include "core/records/Result.h"

#include <QString>

#include <memory>

namespace kq::reg {

// Why a writer could not take the data directory's lock.
enum class LockError {
    HeldByAnother, // another program writes there: wait for it
    Failed,        // the lock file cannot be made or used
};

} // namespace kq::reg

template <> struct kq::ErrorAreaOf<kq::reg::LockError>
{
    static constexpr ErrorArea value = ErrorArea::Lock;
};

namespace kq::reg {

// The lock every writer of a data directory takes there, beside the
// program's own lock in its program directory: two program directories may
// name the same data directory.
inline const QString kDataLockName = QStringLiteral("kq-data.lock");

// A writer's hold on a data directory. Within one process the hold is
// shared (the tool's command and the register it opens take it both); a
// second process is refused. Built only by the register's door and the
// work that sits on it.
class DataLock final
{
public:
    using Outcome = FileLock::Outcome;

    explicit DataLock(QString dataDir);
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    Outcome Take();
    bool Held() const { return m_held != nullptr; }
    void Release();
    // What to tell the user after Take did not give Taken.
    QString Message() const { return m_message; }
    // The refusal after Take did not give Taken: its code and Message().
    Status Refusal() const;
    QString Path() const;
    // Take, with what did not give Taken as a refusal.
    Status TakeOrRefuse();

private:
    QString m_dataDir;
    std::shared_ptr<FileLock> m_held;
    QString m_message;
    LockError m_error = LockError::Failed;
};

} // namespace kq::reg
