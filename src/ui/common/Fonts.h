#pragma once

#include <QFont>

namespace kq::ui {

// 宋体 and 黑体 by name, falling back to the installed CJK faces of the
// Simplified Chinese variant (without a Chinese locale, fontconfig would
// otherwise pick the Japanese glyphs).
QFont SongFont(double pointSize, bool bold = false);
QFont HeiFont(double pointSize, bool bold = false);

} // namespace kq::ui
