/*
 * Loads the tips file from the program directory, splits it into one tip per line, and steps
 * through the tips for the tips window. TipsWanted reads the per-user show-at-start setting, and
 * MissingTipsText stands in when the file is absent.
 */
#include "core/shell/Tips.h"

#include "core/records/Codepage.h"

#include <QDir>
#include <QFile>

namespace kq {

namespace {
// Tips are a few hundred bytes; a file far beyond that is not read whole.
constexpr qint64 kMaxTipsBytes = 4 * 1024 * 1024;
} // namespace

bool TipsWanted(const QString &settingValue)
{
    bool ok = false;
    const double v = settingValue.trimmed().toDouble(&ok);
    // "0" and "0.0" give false; "1", "abc" and an empty value give true, because a failed parse
    // counts as wanted.
    return !ok || v != 0.0;
}

QStringList SplitTips(const QByteArray &content)
{
    QStringList tips;
    qsizetype start = 0;
    const qsizetype n = content.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && content[end] != '\r' && content[end] != '\n')
            ++end;
        tips.append(DecodeText(QByteArrayView(content).sliced(start, end - start)));
        // CR LF counts as one break and a lone CR or LF as another, so "a\r\n\r\nb" gives "a", an
        // empty tip and "b".
        if (end < n && content[end] == '\r' && end + 1 < n && content[end + 1] == '\n')
            ++end;
        // A break at the very end leaves start equal to n, so no empty tip follows it.
        start = end + 1;
    }
    return tips;
}

std::optional<QStringList> LoadTips(const QString &programDir)
{
    if (programDir.isEmpty())
        return std::nullopt;
    QFile file(QDir(programDir).filePath(QString::fromUtf16(kTipsFileName)));
    // A missing file and an unopenable one both give nullopt; an empty file gives an empty list
    // instead.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SplitTips(file.read(kMaxTipsBytes));
}

QString MissingTipsText()
{
    return QStringLiteral("文件 ") + QString::fromUtf16(kTipsFileName) + QStringLiteral(" 没有被找到吗? ") +
           QStringLiteral("\r\n\r\n") + QStringLiteral("创建文本文件名为 ") +
           QString::fromUtf16(kTipsFileName) + QStringLiteral(" 使用记事本每行写一条提示。 ") +
           QStringLiteral("然后将它存放在应用程序所在的目录 ");
}

void TipCycle::Next()
{
    if (m_tips.isEmpty())
        return;
    ++m_current;
    // m_current is 1-based: with 3 tips it runs 1, 2, 3, 1, and from 0 the first Next shows tip 1.
    if (m_current > m_tips.size())
        m_current = 1;
}

QString TipCycle::Text() const
{
    return HasTip() ? m_tips.at(m_current - 1) : QString();
}

} // namespace kq
