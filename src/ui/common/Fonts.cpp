/*
 * Builds Song and Hei fonts from ordered family lists, so the first installed face wins and the
 * rest act as fallbacks.
 */
#include "ui/common/Fonts.h"

#include <QStringList>

namespace kq::ui {

static QFont Make(const QStringList &families, double pointSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    // A zero or negative size falls back to 9 points instead of setting an invalid size.
    font.setPointSizeF(pointSize > 0 ? pointSize : 9.0);
    font.setBold(bold);
    return font;
}

QFont SongFont(double pointSize, bool bold)
{
    // Serif Song faces come first, with the Sans face as the last resort.
    return Make({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                 QStringLiteral("Noto Sans CJK SC")},
                pointSize, bold);
}

QFont HeiFont(double pointSize, bool bold)
{
    return Make({QStringLiteral("SimHei"), QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC")},
                pointSize, bold);
}

} // namespace kq::ui
