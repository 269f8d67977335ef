#include "Output.h"

#include "core/records/CsvCell.h"

#include <QBuffer>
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

bool IsControl(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 0x7F;
}

// Control characters would break the lines of a table; they show as spaces.
// A text without any is shared, not copied: most cells have none.
QString Printable(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), IsControl))
        return text;
    QString out = text;
    for (QChar &c : out) {
        if (IsControl(c))
            c = u' ';
    }
    return out;
}

// Appends `text` to `line` padded to `width` columns, on the left when
// `right`.
void AppendPadded(QString &line, const QString &text, int width, bool right)
{
    const qsizetype fill = std::max(0, width - DisplayWidth(text));
    if (!right)
        line += text;
    line.resize(line.size() + fill, u' ');
    if (right)
        line += text;
}

QString Pad(const QString &text, int width, bool right)
{
    QString padded;
    AppendPadded(padded, text, width, right);
    return padded;
}

QString TrimRight(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// Collects the output in blocks, so that streaming costs one write per block
// rather than one per line.
class BlockedOutput final
{
public:
    explicit BlockedOutput(QIODevice &out) : m_out(out) {}
    ~BlockedOutput() { Flush(); }
    BlockedOutput(const BlockedOutput &) = delete;
    BlockedOutput &operator=(const BlockedOutput &) = delete;

    void Add(const QString &text) { Add(text.toUtf8()); }
    void Add(const QByteArray &bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() >= kBlock)
            Flush();
    }
    void Flush()
    {
        if (!m_buffer.isEmpty())
            m_out.write(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    QIODevice &m_out;
    QByteArray m_buffer;
};

QString TextLine(const QList<Cell> &row, const QList<int> &widths)
{
    QString line;
    for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i) {
        if (i)
            line += QLatin1StringView("  ");
        AppendPadded(line, Printable(row[i].text), widths[i], row[i].numeric);
    }
    line = TrimRight(std::move(line));
    line += u'\n';
    return line;
}

QString CsvLine(const QList<Cell> &row)
{
    QStringList fields;
    // A text opened in a spreadsheet must never run as a formula.
    for (const Cell &cell : row)
        fields.append(kq::CsvField(cell.numeric ? cell.text : kq::NeutraliseFormula(cell.text)));
    return fields.join(u',') + QStringLiteral("\r\n");
}

QJsonObject RowObject(const QList<Cell> &row, const QList<Column> &columns)
{
    QJsonObject object;
    for (qsizetype i = 0; i < row.size() && i < columns.size(); ++i)
        object.insert(columns[i].key, row[i].json);
    return object;
}
} // namespace

int DisplayWidth(const QString &text)
{
    // Code point by code point, as toUcs4 would give them, without the copy.
    int width = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        width += IsWide(c) ? 2 : 1;
    }
    return width;
}

namespace {
// A held table as the row source of the streaming writers.
RowSource RowsOf(const Table &table)
{
    return [&table](const RowSink &sink) {
        for (const QList<Cell> &row : table.rows)
            sink(row);
    };
}

template <typename Write> QByteArray ToBytes(const Write &write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    buffer.close();
    return bytes;
}
} // namespace

QByteArray RenderText(const Table &table, const QStringList &heading, const QStringList &footer)
{
    return ToBytes([&](QIODevice &out) { StreamText(out, table.columns, RowsOf(table), heading, footer); });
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
    return ToBytes([&](QIODevice &out) { StreamCsv(out, table.columns, RowsOf(table)); });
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

void StreamText(QIODevice &out, const QList<Column> &columns, const RowSource &rows,
                const QStringList &heading, const QStringList &footer)
{
    QList<int> widths;
    for (const Column &c : columns)
        widths.append(DisplayWidth(c.header));
    // The pass that measures the columns keeps the rows of a report as long
    // as a department's, so that they are not made twice; a longer report is
    // made again for the writing, its memory staying that of one row.
    QList<QList<Cell>> held;
    bool holding = true;
    rows([&](const QList<Cell> &row) {
        // A control character shows as a space, as wide as itself.
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row[i].text));
        if (!holding)
            return;
        if (held.size() < kHeldTextRows) {
            held.append(row);
        } else {
            holding = false;
            held = {};
        }
    });
    BlockedOutput blocked(out);
    for (const QString &line : heading)
        blocked.Add(Printable(line) + u'\n');
    QString line;
    for (qsizetype i = 0; i < columns.size(); ++i)
        line += (i ? QStringLiteral("  ") : QString()) + Pad(columns[i].header, widths[i], false);
    blocked.Add(TrimRight(line) + u'\n');
    if (holding) {
        for (const QList<Cell> &row : std::as_const(held))
            blocked.Add(TextLine(row, widths));
    } else {
        rows([&](const QList<Cell> &row) { blocked.Add(TextLine(row, widths)); });
    }
    for (const QString &f : footer)
        blocked.Add(Printable(f) + u'\n');
}

void StreamCsv(QIODevice &out, const QList<Column> &columns, const RowSource &rows)
{
    BlockedOutput blocked(out);
    QStringList fields;
    for (const Column &c : columns)
        fields.append(kq::CsvField(c.header));
    blocked.Add(QByteArray("\xEF\xBB\xBF"));
    blocked.Add(fields.join(u',') + QStringLiteral("\r\n"));
    rows([&blocked](const QList<Cell> &row) { blocked.Add(CsvLine(row)); });
}

void StreamJson(QIODevice &out, const QJsonObject &document, const QString &rowsKey,
                const QList<Column> &columns, const RowSource &rows)
{
    // The document is written as Qt writes it with the rows left empty, and
    // the rows go in where that empty array stands. A string's quotes and
    // line breaks are escaped, so the key's line is found once, at the top
    // level.
    QJsonObject rest = document;
    rest.insert(rowsKey, QJsonArray());
    const QByteArray whole = RenderJson(rest);
    const QByteArray key = "\n    \"" + rowsKey.toUtf8() + "\": ";
    const QByteArray emptyRows = "[\n    ]";
    const qsizetype at = whole.indexOf(QByteArray(key + emptyRows));
    if (at < 0) {
        // Not reached with the writer of this Qt; the held form is still right.
        QJsonArray all;
        rows([&](const QList<Cell> &row) { all.append(RowObject(row, columns)); });
        rest.insert(rowsKey, all);
        out.write(RenderJson(rest));
        return;
    }
    BlockedOutput blocked(out);
    const qsizetype rowsAt = at + key.size();
    blocked.Add(whole.left(rowsAt));
    bool first = true;
    rows([&](const QList<Cell> &row) {
        // An element of the top-level array stands two levels in.
        QByteArray element = QJsonDocument(RowObject(row, columns)).toJson(QJsonDocument::Indented);
        element.chop(1); // its final line break
        element.replace("\n", "\n        ");
        blocked.Add(QByteArray(QByteArray(first ? "[\n        " : ",\n        ") + element));
        first = false;
    });
    blocked.Add(first ? emptyRows : QByteArray("\n    ]"));
    blocked.Add(whole.mid(rowsAt + emptyRows.size()));
}

namespace {
// The bytes with their control characters shown; with `held`, a last CR or
// C1 lead byte is left out and kept there for the next bytes to decide.
QByteArray EscapeControls(QByteArrayView bytes, QByteArray *held)
{
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool last = i + 1 == size;
        if (held && last && (b == '\r' || b == 0xC2)) {
            *held = QByteArray(1, static_cast<char>(b));
            break;
        }
        const auto next = last ? 0 : static_cast<unsigned char>(bytes[i + 1]);
        // Line ends and tabs pass as they are, like every other byte that
        // is not a control character.
        const bool plain = b == '\n' || b == '\t' || (b == '\r' && next == '\n');
        if (!plain && b < 0x20) {
            out += '^';
            out += static_cast<char>(b + 0x40);
        } else if (b == 0x7F) {
            out += "^?";
        } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "<U+00" + QByteArray::number(next, 16).toUpper() + '>';
            ++i;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}
} // namespace

QByteArray ForTerminal(QByteArrayView utf8)
{
    return EscapeControls(utf8, nullptr);
}

TerminalOutput::TerminalOutput(QIODevice &target) : m_target(target)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TerminalOutput::~TerminalOutput()
{
    // Nothing follows to decide a held byte: it stands alone.
    if (!m_held.isEmpty())
        m_target.write(ForTerminal(m_held));
}

qint64 TerminalOutput::readData(char *, qint64)
{
    return -1;
}

qint64 TerminalOutput::writeData(const char *data, qint64 size)
{
    QByteArray bytes = m_held;
    bytes.append(data, size);
    m_held.clear();
    const QByteArray shown = EscapeControls(bytes, &m_held);
    if (!shown.isEmpty() && m_target.write(shown) != shown.size())
        return -1;
    return size;
}

} // namespace kqctl
