/*
 * Rewrites the display text of the size, type and date columns of a file system model using
 * Chinese wording and the Chinese locale. Every other column and role passes through the identity
 * proxy unchanged, and so does any source model that is not a QFileSystemModel.
 */
#include "platform/prompter/ChineseFileDetails.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>

namespace kq::platform {

namespace {
// The columns of the file system model.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
} // namespace

ChineseFileDetails::ChineseFileDetails(QObject *parent) : QIdentityProxyModel(parent) {}

QVariant ChineseFileDetails::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    // Icons, sort data and other roles keep the source model's values; only the display text is
    // replaced.
    if (role != Qt::DisplayRole || !files || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const bool folder = files->isDir(source);
    switch (index.column()) {
    case kSizeColumn:
        // Folders show no size. Files use one decimal in 1024-based units, so 1536 bytes reads as
        // 1.5 of the kilobyte unit.
        return folder ? QString()
                      : chinese.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
    case kTypeColumn: {
        if (folder)
            return QStringLiteral("文件夹");
        const QString suffix = files->fileInfo(source).suffix().toUpper();
        // For example, "photo.jpg" shows as "JPG 文件", and a name with no suffix shows as "文件".
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix + QStringLiteral(" 文件");
    }
    case kDateColumn:
        // Short date and time format of the China locale, independent of the system locale.
        return chinese.toString(files->lastModified(source), QLocale::ShortFormat);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

} // namespace kq::platform
