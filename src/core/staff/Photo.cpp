#include "core/staff/Photo.h"

#include "core/records/Text.h"

#include <QDir>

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
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    if (name == u"." || name == u"..")
        return QStringLiteral("_");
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

QRect FitPhotoFrame(int pictureWidth, int pictureHeight, int frameHeight, int backgroundWidth,
                    int backgroundHeight)
{
    const int width = pictureHeight > 0
                          ? static_cast<int>(std::lround(double(pictureWidth) * frameHeight / pictureHeight))
                          : 0;
    const int top = static_cast<int>(std::lround(backgroundHeight / 5.0));
    const int left = static_cast<int>(std::lround(backgroundWidth / 3.5 - width / 2.0));
    return {left, top, width, frameHeight};
}

} // namespace kq::staff
