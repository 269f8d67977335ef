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
    // A spreadsheet passes over a leading tab or carriage return to the
    // formula behind it, and takes the full-width signs for the ASCII ones.
    static constexpr QStringView kStarts = u"=+-@\t\r＝＋－＠";
    return !text.isEmpty() && kStarts.contains(text[0]);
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
