#include "Output.h"

#include "Csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kqctl {

namespace {
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Control characters would break the lines of a table; they show as spaces.
QString Printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 32 || c.unicode() == 0x7F)
            c = u' ';
    }
    return out;
}

QString Pad(const QString &text, int width, bool right)
{
    const QString fill(std::max(0, width - DisplayWidth(text)), u' ');
    return right ? fill + text : text + fill;
}

QString TrimRight(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}
} // namespace

int DisplayWidth(const QString &text)
{
    int width = 0;
    for (char32_t c : text.toUcs4())
        width += IsWide(c) ? 2 : 1;
    return width;
}

QByteArray RenderText(const Table &table, const QStringList &heading, const QStringList &footer)
{
    QList<int> widths;
    for (const Column &c : table.columns)
        widths.append(DisplayWidth(c.header));
    for (const auto &row : table.rows) {
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(Printable(row[i].text)));
    }
    QString out;
    for (const QString &line : heading)
        out += Printable(line) + u'\n';
    QString line;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        line += (i ? QStringLiteral("  ") : QString()) + Pad(table.columns[i].header, widths[i], false);
    out += TrimRight(line) + u'\n';
    for (const auto &row : table.rows) {
        line.clear();
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            line += (i ? QStringLiteral("  ") : QString()) +
                    Pad(Printable(row[i].text), widths[i], row[i].numeric);
        out += TrimRight(line) + u'\n';
    }
    for (const QString &f : footer)
        out += Printable(f) + u'\n';
    return out.toUtf8();
}

QByteArray RenderVertical(const Table &table, const QStringList &heading)
{
    int width = 0;
    for (const Column &c : table.columns)
        width = std::max(width, DisplayWidth(c.header));
    QString out;
    for (const QString &line : heading)
        out += Printable(line) + u'\n';
    for (const auto &row : table.rows) {
        for (qsizetype i = 0; i < row.size() && i < table.columns.size(); ++i)
            out += TrimRight(Pad(table.columns[i].header, width, false) + QStringLiteral("  ") +
                             Printable(row[i].text)) +
                   u'\n';
    }
    return out.toUtf8();
}

QByteArray RenderCsv(const Table &table)
{
    QString out;
    QStringList fields;
    for (const Column &c : table.columns)
        fields.append(CsvField(c.header));
    out += fields.join(u',') + QStringLiteral("\r\n");
    for (const auto &row : table.rows) {
        fields.clear();
        // A text opened in a spreadsheet must never run as a formula.
        for (const Cell &cell : row)
            fields.append(CsvField(cell.numeric ? cell.text : NeutraliseFormula(cell.text)));
        out += fields.join(u',') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QJsonArray RowsToJson(const Table &table)
{
    QJsonArray rows;
    for (const auto &row : table.rows) {
        QJsonObject object;
        for (qsizetype i = 0; i < row.size() && i < table.columns.size(); ++i)
            object.insert(table.columns[i].key, row[i].json);
        rows.append(object);
    }
    return rows;
}

QByteArray RenderJson(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace kqctl
