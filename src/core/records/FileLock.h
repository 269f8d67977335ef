#pragma once

#include <QString>

namespace kq {

// An exclusive lock on a file, held by an open handle: the system drops it
// when the holder closes it or dies, however it dies, so no stale lock is
// ever left for anyone to take over or remove, and two processes can never
// both hold it. The holder removes the file as it lets go; one that died
// leaves it, unlocked. What the file holds (the holder's process number and
// host) is only for people looking.
class FileLock final
{
public:
    enum class Outcome { Taken, HeldByAnother, Failed };

    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    Outcome Take();
    void Release();
    bool Held() const;
    const QString &Path() const { return m_path; }
    // What went wrong when Take gave Failed, for the user.
    const QString &Problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
    qintptr m_handle = -1;
};

} // namespace kq
