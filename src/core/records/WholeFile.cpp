#include "core/records/WholeFile.h"

#include "core/records/FileSync.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace kq {

Status WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    return WriteWholeFile(path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); });
}

Status WriteWholeFile(const QString &path, const std::function<bool(QIODevice &out)> &write)
{
    QSaveFile file(path);
    // A write the disk takes in part leaves Qt without the system's reason;
    // errno still holds it.
    errno = 0;
    const auto failed = [&file, &path] {
        const int error = errno;
        const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
        file.cancelWriting();
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(path, reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // The commit flushes the last bytes while closing and does not see a
    // refusal there: a full disk would leave a cut file under the name.
    // Flushed and synced here, a refusal shows before anything is renamed.
    // A write refused on the way is also remembered by the file.
    if (!write(file) || file.error() != QFileDevice::NoError || !SyncToDisk(file))
        return failed();
    if (!file.commit())
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    SyncDirectory(QFileInfo(path).absolutePath());
    return {};
}

} // namespace kq
