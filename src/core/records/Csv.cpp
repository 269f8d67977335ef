#include "core/records/Csv.h"

#include <QStringDecoder>

namespace kq {

namespace {
// The line of the first byte that is not UTF-8, or 0 when all are.
qint64 FirstBadLine(const QByteArray &bytes)
{
    qint64 line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder converts only when its result is taken; the line end
        // after the line turns a sequence cut short into an error too.
        QString decoded = decoder.decode(QByteArrayView(bytes).sliced(start, end - start));
        decoded += decoder.decode(QByteArrayView("\n"));
        if (decoder.hasError())
            return line;
        start = end + 1;
        ++line;
    }
    return 0;
}

// The lines a record spans as the parser counts them: a CR alone ends a line
// outside quotes, as an LF does anywhere.
qint64 LinesIn(QByteArrayView record)
{
    qint64 lines = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' || (c == '\r' && !quoted && (i + 1 == record.size() || record[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

// The records of `bytes`, a byte-order mark included as text: only the
// start of a whole file may carry one.
std::optional<CsvError> ParseRecords(const QByteArray &bytes, std::vector<CsvRow> &rows)
{
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return CsvError{bytes.left(nul).count('\n') + 1, QStringLiteral("含有 NUL 字节，不是文本文件")};
    if (const qint64 bad = FirstBadLine(bytes))
        return CsvError{bad, QStringLiteral("不是 UTF-8 编码（请以 UTF-8 保存 CSV 文件）")};
    // fromUtf8 would drop a mark at the start of every record it is given.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);

    qint64 line = 1;
    CsvRow row;
    row.line = 1;
    QString field;
    bool quoted = false;       // inside a quoted field
    bool afterQuote = false;   // a quoted field has just closed
    bool fieldStarted = false; // the record has any content
    qint64 quoteLine = 0;
    const auto endRecord = [&] {
        if (fieldStarted || !row.fields.isEmpty()) {
            row.fields.append(field);
            rows.push_back(row);
        }
        row = CsvRow{line + 1, {}};
        field.clear();
        fieldStarted = false;
        afterQuote = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the LF ends the record
        if (c == u'\n' || c == u'\r') {
            endRecord();
            ++line;
            continue;
        }
        if (c == u',') {
            row.fields.append(field);
            field.clear();
            fieldStarted = true;
            afterQuote = false;
            continue;
        }
        if (afterQuote)
            return CsvError{line, QStringLiteral("引号结束后还有文字")};
        if (c == u'"') {
            if (!field.isEmpty())
                return CsvError{line, QStringLiteral("未加引号的字段中有引号")};
            quoted = true;
            quoteLine = line;
            fieldStarted = true;
            continue;
        }
        field += c;
        fieldStarted = true;
    }
    if (quoted)
        return CsvError{quoteLine, QStringLiteral("引号没有结束")};
    endRecord();
    return std::nullopt;
}

} // namespace

std::optional<CsvError> ParseCsv(const QByteArray &input, std::vector<CsvRow> &rows)
{
    return ParseRecords(input.startsWith("\xEF\xBB\xBF") ? input.sliced(3) : input, rows);
}

CsvReader::CsvReader(QIODevice &device, QIODevice *copy) : m_device(device), m_copy(copy) {}

bool CsvReader::Next(CsvRow &row)
{
    while (m_next >= m_pending.size()) {
        if (m_error || m_ended || !Fill())
            return false;
    }
    row = std::move(m_pending[m_next++]);
    return true;
}

// Gathers whole lines until their quotes are balanced (a quoted field may
// hold line breaks) and parses them; false on an error or at the end.
bool CsvReader::Fill()
{
    m_pending.clear();
    m_next = 0;
    QByteArray record;
    qint64 quotes = 0;
    for (;;) {
        // One buffer for every line: a fresh one of the limit's size for
        // each line costs more than the parsing.
        const qsizetype room = kMaxCsvRecordBytes - record.size() + 2;
        if (m_buffer.size() < room + 1)
            m_buffer.resize(room + 1);
        const qint64 got = m_device.readLine(m_buffer.data(), room + 1);
        const QByteArrayView piece(m_buffer.constData(), std::max<qint64>(got, 0));
        if (piece.isEmpty()) {
            m_ended = true; // the end, or a read that failed
            break;
        }
        if (m_copy) {
            if (m_copy->write(piece.data(), piece.size()) != piece.size()) {
                m_error =
                    CsvError{m_line, QStringLiteral("无法暂存读入的内容：%1").arg(m_copy->errorString())};
                return false;
            }
            m_copied += piece.size();
            if (m_copied > kMaxCsvCopyBytes) {
                m_error = CsvError{
                    m_line,
                    QStringLiteral("输入超过 %1 字节，不是本工具能导入的 CSV 文件").arg(kMaxCsvCopyBytes)};
                return false;
            }
        }
        quotes += piece.count('"');
        record += piece;
        if (record.size() > kMaxCsvRecordBytes) {
            m_error = CsvError{
                m_line,
                QStringLiteral("一行超过 %1 字节，不是本工具能导入的 CSV 文件").arg(kMaxCsvRecordBytes)};
            return false;
        }
        if (!piece.endsWith('\n'))
            continue; // the rest of the line, or the end, comes with the next read
        if (quotes % 2 == 0)
            break;
    }
    if (record.isEmpty())
        return false;
    if (m_first && record.startsWith("\xEF\xBB\xBF"))
        record.remove(0, 3);
    m_first = false;
    if (auto error = ParseRecords(record, m_pending)) {
        error->line += m_line - 1;
        m_error = error;
        m_pending.clear();
        return false;
    }
    for (CsvRow &row : m_pending)
        row.line += m_line - 1;
    m_line += LinesIn(record);
    return true;
}

std::optional<CsvError> ReadCsv(QIODevice &device, std::vector<CsvRow> &rows)
{
    CsvReader reader(device);
    CsvRow row;
    while (reader.Next(row))
        rows.push_back(std::move(row));
    return reader.Error();
}

} // namespace kq
