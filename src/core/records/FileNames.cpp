/*
 * Makes a file name from typed text by replacing each forbidden character in place with "_".
 */
#include "core/records/FileNames.h"

namespace kq {

QString SafeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    // A name of dots alone would name the folder itself or its parent.
    if (safe == u"." || safe == u"..")
        return QStringLiteral("_");
    return safe;
}

} // namespace kq
