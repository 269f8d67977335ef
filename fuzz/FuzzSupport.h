#pragma once

// What every fuzz target shares: the input as Qt bytes, and one scratch
// directory per process for the readers that only take a path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kq::fuzz {

inline QByteArray Bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Shared memory when there is some: the readers open and close their files
// on every input, and a disk would make each run a slow one.
inline const QString &ScratchDir()
{
    static QTemporaryDir *dir = [] {
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto *d = new QTemporaryDir(base + QStringLiteral("/kq-fuzz-XXXXXX"));
        if (!d->isValid())
            std::abort();
        std::atexit([] { delete dir; });
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

inline QString ScratchFile(const QString &name)
{
    return QDir(ScratchDir()).filePath(name);
}

inline void WriteScratch(const QString &name, const QByteArray &bytes)
{
    QFile file(ScratchFile(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// A fault the sanitizers cannot see: the fuzzer reports it as a crash.
inline void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace kq::fuzz
