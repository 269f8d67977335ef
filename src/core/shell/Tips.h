#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kq {

inline constexpr auto kTipsFileName = u"Vo_sm.TXT";
inline constexpr auto kTipsSection = u"Options";
inline constexpr auto kTipsSettingKey = u"在启动时显示提示";

// The per-user switch of the tips window: a stored value that is not a
// number counts as the default 1; only 0 keeps the window away.
bool TipsWanted(const QString &settingValue);

// One tip a line (CR LF, CR or LF), an empty line included; a last line
// break ends the last tip rather than starting another.
QStringList SplitTips(const QByteArray &content);

// The tips file of the program's directory; nullopt when there is none.
std::optional<QStringList> LoadTips(const QString &programDir);

// The text shown in place of the tips when the file is missing.
QString MissingTipsText();

// The tips of an open tips window and the one on show.
class TipCycle final
{
public:
    explicit TipCycle(QStringList tips = {}) : m_tips(std::move(tips)) {}
    // Moves on, after the last back to the first; does nothing without tips.
    void Next();
    int Current() const { return m_current; } // 0 before the first is shown
    bool HasTip() const { return m_current > 0; }
    QString Text() const;

private:
    QStringList m_tips;
    int m_current = 0;
};

} // namespace kq
