/*
 * Places the live camera preview and picks which camera to use. PreviewOrigin takes a fixed
 * fraction of the clock-in window's design size and scales it by the session's factors only in
 * full-screen mode. ChooseCamera matches a configured choice against two parallel lists.
 */
#include "core/terminal/CameraPlace.h"

#include "core/shell/Session.h"

#include <cmath>

namespace kq {

namespace {
// The clock-in window's design size in twips.
constexpr double kWindowWidthTwips = 10200;
constexpr double kWindowHeightTwips = 7620;
} // namespace

QPoint PreviewOrigin(const Session &session)
{
    // 10200 / 116 ≈ 87.93 rounds to 88 and 7620 / 63 ≈ 120.95 rounds to 121.
    double x = std::round(kWindowWidthTwips / 116);
    double y = std::round(kWindowHeightTwips / 63);
    // The point is rounded before it is scaled, so a scale of 1.5 turns x = 88 into round(132.0) =
    // 132.
    if (session.fullScreenMode) {
        x = std::round(x * session.scaleX);
        y = std::round(y * session.scaleY);
    }
    return {static_cast<int>(x), static_cast<int>(y)};
}

int ChooseCamera(const QStringList &descriptions, const QStringList &ids, const QString &choice)
{
    // The two lists may differ in length. The longer one sets the count, and each test checks the
    // bounds of its own list.
    const qsizetype count = std::max(descriptions.size(), ids.size());
    if (count == 0)
        return -1;
    const QString wanted = choice.trimmed();
    if (!wanted.isEmpty()) {
        for (qsizetype k = 0; k < count; ++k) {
            const bool byName = k < descriptions.size() &&
                                descriptions.at(k).trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
            const bool byId = k < ids.size() && ids.at(k).trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
            if (byName || byId)
                return static_cast<int>(k);
        }
    }
    // An empty or unmatched choice falls back to the first camera and does not fail.
    return 0;
}

} // namespace kq
