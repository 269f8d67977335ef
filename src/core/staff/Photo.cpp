#include "core/staff/Photo.h"

#include "core/records/FileNames.h"
#include "core/records/Text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kq::staff {

namespace {
constexpr int kTwipsPerPixel = 15; // at 96 dots per inch

// Longer than the 12 bytes of a staff number and its "_", so no photo file
// of an older version can have the folder's name.
const QString kPhotoDirName = QStringLiteral("KQ_STAFF_PHOTOS");
} // namespace

bool IsDataDirectoryFileName(const QString &name)
{
    // None of them begins with "_": the photos of staff numbers named like
    // them do.
    if (name.startsWith(u'_'))
        return false;
    const QString upper = name.toUpper();
    // The data files and every copy made of them (yearly copies, the copy
    // kept at an adoption, the pair of a compaction, a file being replaced
    // under a temporary name) begin with the file's own name.
    static const QString prefixes[] = {
        QStringLiteral("RD_XX"),   QStringLiteral("KQ_JL"),   QStringLiteral("KQ_BZ"),
        QStringLiteral("KQ_GS"),   QStringLiteral("KQ_JJR"),  QStringLiteral("SYS_KQ"),
        QStringLiteral("KQ-DATA"), QStringLiteral("KQ_SXDA"),
    };
    for (const QString &p : prefixes) {
        if (upper.startsWith(p))
            return true;
    }
    // What else the data directory holds (and the program directory, when
    // both are one) is known by its extension; photos have none.
    static const QString extensions[] = {
        QStringLiteral("DAT"),  QStringLiteral("TXT"),  QStringLiteral("TEM"),      QStringLiteral("OK"),
        QStringLiteral("LOCK"), QStringLiteral("PART"), QStringLiteral("INI"),      QStringLiteral("LOG"),
        QStringLiteral("WAV"),  QStringLiteral("MP3"),  QStringLiteral("RENAMING"),
    };
    const qsizetype dot = upper.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = upper.mid(dot + 1);
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

QString PhotoFileName(const QString &staffNumber)
{
    QString name = StripSpaces(staffNumber);
    if (name.isEmpty())
        return name;
    name = SafeFileName(name);
    if (IsDataDirectoryFileName(name))
        name.prepend(u'_');
    return name;
}

QString PhotoDirIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(kPhotoDirName);
}

QString PhotoPathIn(const QString &dataDir, const QString &staffNumber)
{
    const QString name = PhotoFileName(staffNumber);
    return name.isEmpty() ? QString() : QDir(PhotoDirIn(dataDir)).filePath(name);
}

Result<QString> PhotoPathForSaving(const QString &dataDir, const QString &staffNumber)
{
    const QString path = PhotoPathIn(dataDir, staffNumber);
    if (path.isEmpty())
        return Result<QString>::failure(QStringLiteral("没有职工工号，照片无处保存"));
    const QString dir = PhotoDirIn(dataDir);
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        return Result<QString>::failure(
            QStringLiteral("无法建立照片文件夹 %1").arg(QDir::toNativeSeparators(dir)));
    return path;
}

QString StoredPhotoPathIn(const QString &dataDir, const QString &staffNumber)
{
    QString path = PhotoPathIn(dataDir, staffNumber);
    if (path.isEmpty())
        return {};
    // Any file under the name counts, also one the system calls hidden.
    if (QFileInfo(path).isFile())
        return path;
    const QString name = PhotoFileName(staffNumber);
    QString old = QDir(dataDir).filePath(name);
    if (!IsDataDirectoryFileName(name) && QFileInfo(old).isFile())
        return old;
    return {};
}

bool PhotoTooSmall(int widthPixels, int heightPixels)
{
    return widthPixels * kTwipsPerPixel <= 100 || heightPixels * kTwipsPerPixel <= 100;
}

QRect FitPicture(int pictureWidth, int pictureHeight, const QRect &area)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || area.isEmpty())
        return {};
    const double scale = std::min(double(area.width()) / pictureWidth, double(area.height()) / pictureHeight);
    const int width = std::max(1, static_cast<int>(std::lround(pictureWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(pictureHeight * scale)));
    return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height};
}

} // namespace kq::staff
