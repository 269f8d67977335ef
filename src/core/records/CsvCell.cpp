#include "core/records/CsvCell.h"

namespace kq {

QString CsvField(const QString &text)
{
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote)
        return text;
    QString escaped = text;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

namespace {
bool StartsLikeFormula(const QString &text)
{
    return !text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@');
}
} // namespace

QString NeutraliseFormula(const QString &cell)
{
    return StartsLikeFormula(cell) ? u'\'' + cell : cell;
}

QString RestoreFormula(const QString &cell)
{
    return cell.startsWith(u'\'') && StartsLikeFormula(cell.mid(1)) ? cell.mid(1) : cell;
}

} // namespace kq
