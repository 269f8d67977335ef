/*
 * Reads and writes the notice file, a single quoted line converted through EncodeText and
 * DecodeText. LoadNotice creates a missing file, otherwise reads at most 64 KiB and hands it to
 * ParseNoticeLine, which keeps only the first line. WriteNotice replaces the file through
 * WriteWholeFile.
 */
#include "core/records/Notice.h"

#include "core/records/Codepage.h"
#include "core/records/WholeFile.h"

#include <QDir>
#include <QFile>

namespace kq {

QString NoticePathIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("KQ_GS.DAT"));
}

QString ParseNoticeLine(const QByteArray &content)
{
    QByteArray line = content;
    const qsizetype eol = line.indexOf('\n');
    if (eol >= 0)
        line.truncate(eol);
    // A CR LF line end leaves its CR behind after the cut at LF.
    if (line.endsWith('\r'))
        line.chop(1);
    const qsizetype open = line.indexOf('"');
    // A line without quotes is taken whole, trimmed; an unclosed quote runs to the line's end.
    if (open < 0)
        return DecodeText(line.trimmed());
    const qsizetype close = line.indexOf('"', open + 1);
    const QByteArray inner = close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1);
    return DecodeText(inner);
}

Status WriteNotice(const QString &dataDir, const QString &text)
{
    QByteArray line = "\"";
    line += EncodeText(text);
    line += "\"\r\n";
    return WriteWholeFile(NoticePathIn(dataDir), line);
}

Result<QString> LoadNotice(const QString &dataDir)
{
    QFile file(NoticePathIn(dataDir));
    if (!file.exists()) {
        if (Status s = WriteNotice(dataDir, QStringLiteral("   ")); !s)
            return Result<QString>::failure(s.error());
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly))
        return Result<QString>::failure(
            QStringLiteral("无法打开文件 %1：%2").arg(file.fileName(), file.errorString()));
    // One line is all a notice is; a huge file is not read whole.
    return ParseNoticeLine(file.read(64 * 1024));
}

} // namespace kq
