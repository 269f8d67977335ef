#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kqctl {

// One value of a report: its text in a table or a CSV file, its value in JSON.
struct Cell final
{
    QString text;
    QJsonValue json;
    bool numeric = false; // right-aligned in a table

    static Cell Text(const QString &text) { return {text, text, false}; }
    static Cell Int(qint64 value) { return {QString::number(value), value, true}; }
    static Cell Shown(const QString &text, const QJsonValue &json, bool numeric = false)
    {
        return {text, json, numeric};
    }
    static Cell Null() { return {QString(), QJsonValue(QJsonValue::Null), false}; }
};

struct Column final
{
    QString key;    // JSON key, English snake_case
    QString header; // heading of a table or a CSV file
};

struct Table final
{
    QList<Column> columns;
    QList<QList<Cell>> rows;
};

// Columns of the width a terminal gives them: East Asian wide characters
// take two cells.
int DisplayWidth(const QString &text);

// Aligned columns under their headings, with the heading lines above and the
// footer lines below; UTF-8, LF.
QByteArray RenderText(const Table &table, const QStringList &heading = {}, const QStringList &footer = {});
// The table as key: value lines, for reports of a single row.
QByteArray RenderVertical(const Table &table, const QStringList &heading = {});
// UTF-8 with a byte order mark so that spreadsheets take it as such; CR LF;
// fields quoted where they hold a comma, a quote, a line break or spaces at
// either end.
QByteArray RenderCsv(const Table &table);
// The rows as JSON objects keyed by the columns' keys.
QJsonArray RowsToJson(const Table &table);
QByteArray RenderJson(const QJsonObject &document);

// The rows of a report handed out one at a time, so that a report of the
// whole register never holds a cell per member. A source is called once per
// pass its writer needs.
using RowSink = std::function<void(const QList<Cell> &row)>;
using RowSource = std::function<void(const RowSink &sink)>;

// The same bytes as RenderText, RenderCsv and RenderJson give, written to
// `out` as they are made. The aligned table needs the widths of its columns
// before its first row: up to kHeldTextRows rows are kept from the pass that
// measures them, a longer table's source is called a second time to write.
inline constexpr qsizetype kHeldTextRows = 2048;
void StreamText(QIODevice &out, const QList<Column> &columns, const RowSource &rows,
                const QStringList &heading = {}, const QStringList &footer = {});
void StreamCsv(QIODevice &out, const QList<Column> &columns, const RowSource &rows);
// `document` with `rowsKey` added, holding the rows as RowsToJson gives them.
void StreamJson(QIODevice &out, const QJsonObject &document, const QString &rowsKey,
                const QList<Column> &columns, const RowSource &rows);

// Text for a terminal: the control characters a terminal acts on (an escape
// sequence that a name brought along, a bell, a carriage return that
// overwrites the line) are shown instead, C0 ones and DEL in caret notation
// (^[ ^G ^?), C1 ones as <U+009B>. Line feeds, tabs and the carriage return
// of a CR LF line end stay as they are.
QByteArray ForTerminal(QByteArrayView utf8);

// Standard output on a terminal: everything written reaches `target` as
// ForTerminal gives it, also when a carriage return and its line feed, or
// the two bytes of a C1 character, arrive in two writes.
class TerminalOutput final : public QIODevice
{
public:
    explicit TerminalOutput(QIODevice &target);
    ~TerminalOutput() override;
    TerminalOutput(const TerminalOutput &) = delete;
    TerminalOutput &operator=(const TerminalOutput &) = delete;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice &m_target;
    QByteArray m_held; // a last byte whose meaning the next one decides
};

} // namespace kqctl
