/*
 * Reads a capped whole file and copies a file under a new name. ReadRegularFile opens the file
 * through OpenRegularFile and reads it in a single call. CopyThroughPart streams the source in
 * chunks into a temporary file made by CreateNewFile, pushes it to the disk, and only then renames
 * it into place. It removes the temporary file on every failure after that file exists.
 */
#include "core/records/RegularFile.h"

#include "core/records/FileSync.h"

#include <QDir>

namespace kq {

Result<QByteArray> ReadRegularFile(const QString &path, qint64 maxBytes, bool *missing)
{
    using R = Result<QByteArray>;
    QFile file;
    if (Status s = OpenRegularFile(file, path, missing); !s)
        return R::failure(s.error());
    // One byte beyond the cap tells a file that is too large from one that
    // fills it exactly, without trusting the size the system reported.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return R::failure(
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // With a cap of 10, a read that returns 11 bytes is refused, and a file of exactly 10 bytes is
    // returned whole.
    if (bytes.size() > maxBytes)
        return R::failure(
            QStringLiteral("文件 %1 过大（超过 %2 字节）").arg(QDir::toNativeSeparators(path)).arg(maxBytes));
    return bytes;
}

Status CopyThroughPart(const QString &from, const QString &to)
{
    const QString temporary = to + QStringLiteral(".part");
    const auto failed = [&to](const QString &why) {
        return Status::failure(
            QStringLiteral("无法复制文件到 %1：%2").arg(QDir::toNativeSeparators(to), why));
    };
    // IsLink is asked as well because QFile::exists does not see a link that leads nowhere.
    // CreateNewFile would refuse such a leftover name.
    if ((QFile::exists(temporary) || IsLink(temporary)) && !QFile::remove(temporary))
        return failed(QStringLiteral("无法删除上次留下的 %1").arg(QDir::toNativeSeparators(temporary)));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return failed(source.errorString());
    QFile copy;
    if (Status s = CreateNewFile(copy, temporary); !s)
        return failed(s.error());
    constexpr qint64 kChunk = 1024 * 1024;
    bool written = true;
    while (written) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty())
            break;
        written = copy.write(chunk) == chunk.size();
    }
    if (!written || source.error() != QFileDevice::NoError || !SyncToDisk(copy)) {
        const QString reason = !written ? copy.errorString() : source.errorString();
        copy.close();
        QFile::remove(temporary);
        return failed(reason);
    }
    copy.close();
    // QFile::rename does not replace an existing file, so a taken `to` fails here and the
    // temporary file is removed.
    if (!QFile::rename(temporary, to)) {
        QFile::remove(temporary);
        return failed(QStringLiteral("无法改名"));
    }
    return {};
}

} // namespace kq
