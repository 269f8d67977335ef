/*
 * Reads an import's input twice and keeps its per-row report on disk. ImportInput::Check makes the
 * first pass, over a CSV file through CsvReader or over a workbook's first worksheet turned into
 * CsvRows, and hands each row to Take. Take spots the heading, counts the rows and keeps the first
 * field-count fault and the first refusal. Rewind and Next then give the same rows again and
 * record a change when the input no longer matches. ImportReport::Open comes before Add, which
 * counts every row by status and appends the rows to be shown to a temporary file; Emit reads them
 * back through Replay for the table, CSV or JSON writer.
 */
#include "ImportStream.h"

#include "export/WorkbookReader.h"

#include <QDataStream>
#include <QDir>

#include <cmath>

namespace kqctl {

namespace {
// QTemporaryFile replaces the trailing X's with a unique part, so "input" gives a file named like
// kqctl-input-XXXXXX inside the system temp directory.
QString TempTemplate(const QString &what)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kqctl-%1-XXXXXX").arg(what));
}

// Reports are written out in pieces of about this size.
} // namespace

ImportInput::ImportInput(QString path, QStringList captions, QStringList keys)
    : m_path(std::move(path)), m_captions(std::move(captions)), m_keys(std::move(keys))
{}

bool ImportInput::IsWorkbook() const
{
    // Decided by the path's ending alone and without regard to case, so "DATA.XLSX" is a workbook
    // while a .xls or .csv file is read as CSV; Check, Rewind and Next all branch on this.
    return m_path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

void ImportInput::Take(CsvRow &row, bool &first, std::optional<Failure> &columns,
                       std::optional<Failure> &refused)
{
    // Only the very first row can be a heading. The flag is cleared before the comparison, so a
    // later row that matches is counted as data.
    if (first) {
        first = false;
        // The comparison uses trimmed copies, so " 日期 " still matches its caption, while the row
        // itself keeps its spaces.
        QStringList fields = row.fields;
        for (QString &f : fields)
            f = f.trimmed();
        // The heading must match the captions or the keys whole and in order. A heading is neither
        // counted in m_rows nor kept among a workbook's rows.
        if (fields == m_captions || fields == m_keys) {
            m_headed = true;
            return;
        }
    }
    // Rows with a wrong field count are counted too. Next compares its own count against this
    // total.
    ++m_rows;
    if (row.fields.size() != m_captions.size()) {
        // Only the first mismatch is kept, but later rows are still counted and checked.
        if (!columns)
            columns = Failure{kExitError, QStringLiteral("%1:%2: 应有 %3 列，实有 %4 列")
                                              .arg(m_path)
                                              .arg(row.line)
                                              .arg(m_captions.size())
                                              .arg(row.fields.size())};
        return;
    }
    // The row's own check runs only on rows with the right number of fields, and only until one
    // row has been refused.
    if (m_check && !refused) {
        if (const std::optional<QString> message = m_check(row))
            refused =
                Failure{kExitError, QStringLiteral("%1:%2: %3").arg(m_path).arg(row.line).arg(*message)};
    }
    // A workbook's rows are kept even when faulty, but Check then fails, so Next never serves
    // them.
    if (IsWorkbook())
        m_sheetRows.push_back(row);
}

namespace {
// What a workbook's cell says when it is not text.
QString KindName(kq::SheetCellKind kind)
{
    // Empty and Text fall through to the text name; CheckWorkbook never asks for them, because
    // those cells are always taken as text.
    switch (kind) {
    case kq::SheetCellKind::Number:
        return QStringLiteral("数字");
    case kq::SheetCellKind::Boolean:
        return QStringLiteral("逻辑值");
    case kq::SheetCellKind::Error:
        return QStringLiteral("错误值");
    case kq::SheetCellKind::Date:
        return QStringLiteral("日期值");
    case kq::SheetCellKind::Formula:
        return QStringLiteral("公式");
    case kq::SheetCellKind::Empty:
    case kq::SheetCellKind::Text:
        break;
    }
    return QStringLiteral("文字");
}

// A number cell in a column that takes numbers, as its digits; nothing when
// it is not a whole number a field could hold.
std::optional<QString> WholeNumber(const QString &value)
{
    // For example "42" gives "42" and "3.5" fails the trunc test. A value of 1e15 or more in size
    // is refused, which keeps it where a double holds every whole number exactly and the qint64
    // cast cannot overflow.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number != std::trunc(number) || std::abs(number) >= 1e15)
        return std::nullopt;
    return QString::number(static_cast<qint64>(number));
}
} // namespace

std::optional<Failure> ImportInput::CheckWorkbook()
{
    const kq::Result<kq::Worksheet> sheet = kq::ReadFirstWorksheet(m_path);
    if (!sheet)
        return Failure{kExitError, QStringLiteral("%1：%2").arg(m_path, sheet.error())};
    // A single merged range refuses the whole workbook, and only the first range is named.
    if (!sheet->merged.isEmpty())
        return Failure{kExitError, QStringLiteral("%1：工作表有合并单元格（%2），每个单元格须各自成格")
                                       .arg(m_path, sheet->merged.first())};
    std::optional<Failure> columns;
    std::optional<Failure> refused;
    bool first = true;
    for (const kq::SheetRow &sheetRow : sheet->rows) {
        // The row's line is the worksheet's own row number, so every later message, and Changed,
        // point at spreadsheet rows.
        CsvRow row{sheetRow.number, {}};
        // A cell's place in the row's list is taken as its column number, both for the
        // allowed-number columns and for the caption in a message.
        for (size_t c = 0; c < sheetRow.cells.size(); ++c) {
            const kq::SheetCell &cell = sheetRow.cells[c];
            const int column = static_cast<int>(c);
            std::optional<QString> text;
            // Empty and text cells pass as their text. A number passes only in an allowed column
            // and only when whole. Every other kind leaves text unset.
            if (cell.kind == kq::SheetCellKind::Empty || cell.kind == kq::SheetCellKind::Text)
                text = cell.text;
            else if (cell.kind == kq::SheetCellKind::Number && m_numberColumns.contains(column))
                text = WholeNumber(cell.text);
            // The first such cell ends the check at once. This outranks field-count faults and
            // refusals, and any rows after it are never taken.
            if (!text) {
                // Refused before any row is taken: a spreadsheet that made a
                // number of "007" or of an identity number has already lost
                // its digits, and no guess brings them back.
                const QString where =
                    column < m_captions.size()
                        ? QStringLiteral("“%1”列（%2）")
                              .arg(m_captions[column], kq::CellName(column, sheetRow.number))
                        : kq::CellName(column, sheetRow.number);
                const QString why =
                    cell.kind == kq::SheetCellKind::Number
                        ? QStringLiteral(
                              "是数字 %1，不是文字：电子表格把号码或日期当作数字时会丢掉前导零或末几位。"
                              "请把该列设为“文本”格式，重新输入后再导入")
                              .arg(cell.text)
                        : QStringLiteral("是%1，不是文字；请改成文字后再导入").arg(KindName(cell.kind));
                return Failure{
                    kExitError,
                    QStringLiteral("%1:%2: 第 %2 行%3%4").arg(m_path).arg(sheetRow.number).arg(where, why)};
            }
            row.fields.append(*text);
        }
        // A spreadsheet keeps no empty cells at a row's end.
        while (row.fields.size() < m_captions.size())
            row.fields.append(QString());
        Take(row, first, columns, refused);
    }
    // The field-count fault is reported before a refusal, even when the refused row comes earlier
    // in the file.
    if (columns)
        return columns;
    return refused;
}

std::optional<Failure> ImportInput::Check(const RowCheck &check)
{
    // The check is kept so that Next can run it again on the second reading.
    m_check = check;
    if (IsWorkbook())
        return CheckWorkbook();
    m_file.setFileName(m_path);
    // Existence is tested before opening so that a missing file gets its own message.
    if (!m_file.exists())
        return Failure{kExitError, QStringLiteral("%1：文件不存在").arg(m_path)};
    if (!m_file.open(QIODevice::ReadOnly))
        return Failure{kExitError, QStringLiteral("%1：无法读取：%2").arg(m_path, m_file.errorString())};
    QIODevice *copy = nullptr;
    // A sequential device cannot seek back, so the reader is given a temporary file in which to
    // keep what it reads, and Rewind replays from that.
    if (m_file.isSequential()) {
        m_copy = std::make_unique<QTemporaryFile>(TempTemplate(QStringLiteral("input")));
        if (!m_copy->open())
            return Failure{kExitError, QStringLiteral("无法建立临时文件：%1").arg(m_copy->errorString())};
        copy = m_copy.get();
    }
    CsvReader reader(m_file, copy);
    std::optional<Failure> columns;
    std::optional<Failure> refused;
    CsvRow row;
    bool first = true;
    while (reader.Next(row))
        Take(row, first, columns, refused);
    // A fault in the CSV itself outranks both the field-count fault and the refusal.
    if (const std::optional<CsvError> &error = reader.Error())
        return Failure{kExitError,
                       QStringLiteral("%1:%2: %3").arg(m_path).arg(error->line).arg(error->message)};
    // A read error on the file fails the pass even when the reader ended without a CSV fault.
    if (m_file.error() != QFileDevice::NoError)
        return Failure{kExitError, QStringLiteral("%1：读取失败：%2").arg(m_path, m_file.errorString())};
    if (columns)
        return columns;
    return refused;
}

std::optional<Failure> ImportInput::Rewind()
{
    if (IsWorkbook()) {
        // A workbook is replayed from memory, so rewinding only resets the index.
        m_nextSheetRow = 0;
        return std::nullopt;
    }
    if (m_copy) {
        // The flush makes everything written to the copy readable before the seek back to its
        // start.
        if (!m_copy->flush() || !m_copy->seek(0))
            return Failure{kExitError, QStringLiteral("无法读回临时文件：%1").arg(m_copy->errorString())};
        m_file.close(); // all it gave is in the copy
        m_second = m_copy.get();
    } else {
        if (!m_file.seek(0))
            return Failure{kExitError,
                           QStringLiteral("%1：无法再次读取：%2").arg(m_path, m_file.errorString())};
        m_second = &m_file;
    }
    // The second reader is given no copy; it reads from the copy, or from the file itself.
    m_reader = std::make_unique<CsvReader>(*m_second);
    // Both are reset so that Rewind can be called again; the punch import reads its input three
    // times.
    m_given = 0;
    m_changed.reset();
    // The heading is skipped again. If even the heading no longer reads, the file counts as
    // changed at that line.
    if (m_headed) {
        CsvRow heading;
        if (!m_reader->Next(heading))
            m_changed = Changed(heading.line);
    }
    return std::nullopt;
}

bool ImportInput::Next(CsvRow &row)
{
    // Workbook rows come from memory and can never be found changed.
    if (IsWorkbook()) {
        if (m_nextSheetRow >= m_sheetRows.size())
            return false;
        row = m_sheetRows[m_nextSheetRow++];
        return true;
    }
    // Once a change has been found, every later call returns false. Before Rewind, no reader
    // exists.
    if (!m_reader || m_changed)
        return false;
    // At the end, a reader fault, or fewer rows than the first pass counted, both mean the file
    // changed. Ending exactly at m_rows is the normal end.
    if (!m_reader->Next(row)) {
        if (m_reader->Error())
            m_changed = Changed(m_reader->Error()->line);
        else if (m_given != m_rows)
            m_changed = Changed(row.line);
        return false;
    }
    ++m_given;
    // More rows than counted, a wrong field count, or a check that now returns a message all mean
    // the file differs from what Check passed.
    if (m_given > m_rows || row.fields.size() != m_captions.size() || (m_check && m_check(row))) {
        m_changed = Changed(row.line);
        return false;
    }
    return true;
}

std::optional<Failure> ImportInput::Finish() const
{
    // Callers ask after the loop, since Next's false cannot tell the end of the rows from a
    // change.
    return m_changed;
}

std::optional<Failure> ImportInput::Changed(qint64 line) const
{
    return Failure{kExitError, QStringLiteral("%1:%2: 文件在导入过程中被改动").arg(m_path).arg(line)};
}

ImportReport::ImportReport(Format format, bool withDetail, QString okStatus)
    : m_format(format), m_withDetail(withDetail), m_okStatus(std::move(okStatus))
{}

std::optional<Failure> ImportReport::Open()
{
    m_spool.setFileTemplate(TempTemplate(QStringLiteral("report")));
    if (!m_spool.open())
        return Failure{kExitError, QStringLiteral("无法建立临时文件：%1").arg(m_spool.errorString())};
    return std::nullopt;
}

QList<Column> ImportReport::Columns() const
{
    QList<Column> columns = {{QStringLiteral("line"), QStringLiteral("行")},
                             {QStringLiteral("status"), QStringLiteral("结果")},
                             {QStringLiteral("staff_number"), QStringLiteral("职工工号")}};
    if (m_withDetail)
        columns.append({QStringLiteral("punch"), QStringLiteral("打卡")});
    columns.append({QStringLiteral("message"), QStringLiteral("说明")});
    return columns;
}

QList<Cell> ImportReport::Cells(const RowReport &row) const
{
    QList<Cell> cells{Cell::Int(row.line), Cell::Text(row.status), Cell::Text(row.staffNumber)};
    if (m_withDetail)
        cells.append(row.detail.isEmpty() ? Cell::Null() : Cell::Text(row.detail));
    cells.append(Cell::Text(row.message));
    return cells;
}

bool ImportReport::Add(const RowReport &row)
{
    // The totals are updated even after a spool failure, so the counts and the summary stay
    // complete.
    ++m_rows;
    ++m_counts[row.status];
    const bool taken = row.status == m_okStatus;
    if (!taken)
        ++m_notTaken;
    if (!m_error.isEmpty())
        return false;
    // A table shows only the rows not taken.
    if (m_format == Format::Table && taken)
        return true;
    QDataStream out(&m_spool);
    // The order of the fields must match what Replay reads back.
    out << row.line << row.status << row.staffNumber << row.detail << row.message;
    if (out.status() != QDataStream::Ok || m_spool.error() != QFileDevice::NoError) {
        m_error = m_spool.errorString();
        return false;
    }
    return true;
}

qint64 ImportReport::Count(const QString &status) const
{
    // A status that was never added counts as zero.
    return m_counts.value(status);
}

std::optional<Failure> ImportReport::Replay(const std::function<void(const RowReport &)> &each)
{
    if (!m_error.isEmpty())
        return Failure{kExitError, QStringLiteral("无法暂存逐行报告：%1").arg(m_error)};
    // Every Replay seeks back to the start and reads the whole spool, so it can run more than
    // once.
    if (!m_spool.flush() || !m_spool.seek(0))
        return Failure{kExitError, QStringLiteral("无法读回逐行报告：%1").arg(m_spool.errorString())};
    QDataStream in(&m_spool);
    while (!in.atEnd()) {
        RowReport row;
        in >> row.line >> row.status >> row.staffNumber >> row.detail >> row.message;
        if (in.status() != QDataStream::Ok)
            return Failure{kExitError, QStringLiteral("无法读回逐行报告：%1").arg(m_spool.errorString())};
        each(row);
    }
    return std::nullopt;
}

std::optional<Failure> ImportReport::Emit(const ToolIo &io, const QString &file, const QString &summary,
                                          QJsonObject json)
{
    const QList<Column> columns = Columns();
    std::optional<Failure> failure;
    // The spooled rows, read back as often as the writer needs them.
    const RowSource rows = [&](const RowSink &sink) {
        if (!failure)
            failure = Replay([&](const RowReport &row) { sink(Cells(row)); });
    };
    if (!io.out)
        return std::nullopt;
    switch (m_format) {
    case Format::Table:
        // When every row was taken, only the summary line is written, instead of an empty table.
        if (m_notTaken == 0)
            Write(io, (summary + u'\n').toUtf8());
        else
            StreamText(*io.out, columns, rows, {}, {summary});
        break;
    case Format::Csv:
        StreamCsv(*io.out, columns, rows);
        break;
    case Format::Xlsx:
        break; // an import writes no workbook
    case Format::Json:
        json.insert(QStringLiteral("file"), file);
        StreamJson(*io.out, json, QStringLiteral("rows"), columns, rows);
        break;
    }
    // The failure message keeps the summary, so the counts are not lost when the rows could not be
    // read back.
    if (failure)
        return Failure{kExitError, QStringLiteral("%1（%2）").arg(failure->message, summary)};
    return std::nullopt;
}

} // namespace kqctl
