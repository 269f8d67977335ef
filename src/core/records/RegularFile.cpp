#include "core/records/RegularFile.h"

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
    if (bytes.size() > maxBytes)
        return R::failure(
            QStringLiteral("文件 %1 过大（超过 %2 字节）").arg(QDir::toNativeSeparators(path)).arg(maxBytes));
    return bytes;
}

} // namespace kq
