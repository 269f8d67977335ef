#include "core/staff/Photo.h"

#include "core/records/FileNames.h"
#include "core/records/Text.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace kq::staff {

namespace {
constexpr int kTwipsPerPixel = 15; // at 96 dots per inch

bool IsDataFileName(const QString &name)
{
    const QString upper = name.toUpper();
    static const QString own[] = {
        QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT"),  QStringLiteral("KQ_BZ.DAT"),
        QStringLiteral("KQ_GS.DAT"), QStringLiteral("RD_XX.TEM"),  QStringLiteral("KQ_JL.TEM"),
        QStringLiteral("RD_XX.OK"),  QStringLiteral("SYS_KQ.DAT"),
    };
    for (const QString &o : own) {
        if (upper == o)
            return true;
    }
    // Yearly copies of the attendance file and their half-written forms.
    return upper.startsWith(QStringLiteral("KQ_JL_"));
}
} // namespace

QString PhotoFileName(const QString &staffNumber)
{
    QString name = StripSpaces(staffNumber);
    if (name.isEmpty())
        return name;
    name = SafeFileName(name);
    if (IsDataFileName(name))
        name.prepend(u'_');
    return name;
}

QString PhotoPathIn(const QString &dataDir, const QString &staffNumber)
{
    const QString name = PhotoFileName(staffNumber);
    return name.isEmpty() ? QString() : QDir(dataDir).filePath(name);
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
