#pragma once

#include "Output.h"
#include "Tool.h"

#include "core/records/Csv.h"
#include "core/records/CsvCell.h"

#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kqctl {

using kq::CsvError;
using kq::CsvReader;
using kq::CsvRow;
using kq::kMaxCsvCopyBytes;
using kq::kMaxCsvRecordBytes;
using kq::ReadCsv;
using kq::RestoreFormula;

// The CSV file of an import, read twice so that no row is held in memory:
// once to check every row before anything is written, once to write. An
// input that cannot be read twice (a pipe, /dev/stdin, a device) is kept in
// a temporary file while it is read the first time.
//
// A file named *.xlsx is a workbook instead: its first worksheet is read
// once, within the reader's limits, and its rows are then held. Its cells
// must be text (or empty): a number, a formula, a date, a boolean or an
// error value is refused with its row and column before anything is
// written, outside the columns that allow numbers.
class ImportInput final
{
public:
    // The first row is dropped when it is the heading, in Chinese as the
    // export writes it or in the JSON keys; every row must have as many
    // fields as the heading.
    ImportInput(QString path, QStringList captions, QStringList keys);

    // The columns (from 0) whose workbook cells may hold a whole number,
    // taken as its digits.
    void AllowNumbers(QList<int> columns) { m_numberColumns = std::move(columns); }
    // Whether the input is a workbook: its texts are taken as they are, with
    // no apostrophe in front of a formula to take off.
    bool IsWorkbook() const;
    ImportInput(const ImportInput &) = delete;
    ImportInput &operator=(const ImportInput &) = delete;

    // A row's own check beyond its number of fields: the message of what is
    // wrong with it, or nothing.
    using RowCheck = std::function<std::optional<QString>(const CsvRow &row)>;

    // The first reading. A bad file is reported as it always was: a fault of
    // the CSV itself first, then the first row with the wrong number of
    // fields, then the first row its check refuses.
    std::optional<Failure> Check(const RowCheck &check = {});
    // The rows after the heading, known once Check has passed.
    qint64 Rows() const { return m_rows; }

    // The second reading: the rows after the heading one by one, as Check
    // found them. Fails when the file no longer reads as it did (changed in
    // between); the caller has then written the rows before.
    std::optional<Failure> Rewind();
    bool Next(CsvRow &row);
    std::optional<Failure> Finish() const;

    const QString &Path() const { return m_path; }

private:
    std::optional<Failure> Changed(qint64 line) const;
    std::optional<Failure> CheckWorkbook();
    // One row of the first reading: the heading recognised, the fields
    // counted, the row's own check made; the first fault of each kind kept.
    void Take(CsvRow &row, bool &first, std::optional<Failure> &columns, std::optional<Failure> &refused);

    QString m_path;
    QStringList m_captions;
    QStringList m_keys;
    QFile m_file;
    std::unique_ptr<QTemporaryFile> m_copy;
    QIODevice *m_second = nullptr;
    std::unique_ptr<CsvReader> m_reader;
    bool m_headed = false; // the first row is the heading
    qint64 m_rows = 0;
    qint64 m_given = 0; // rows given by Next
    RowCheck m_check;
    mutable std::optional<Failure> m_changed;
    QList<int> m_numberColumns;
    std::vector<CsvRow> m_sheetRows; // a workbook's rows after the heading
    size_t m_nextSheetRow = 0;
};

// One input row's fate.
struct RowReport final
{
    qint64 line = 0;
    QString status; // stable English name
    QString staffNumber;
    QString detail; // what the punch was, for punches
    QString message;
};

// The report of an import: every row in CSV and JSON, the rows that were
// not taken in a table, and the counts. The rows wait in a temporary file,
// not in memory, until the counts that head the report are known.
class ImportReport final
{
public:
    ImportReport(Format format, bool withDetail, QString okStatus);
    ImportReport(const ImportReport &) = delete;
    ImportReport &operator=(const ImportReport &) = delete;

    // Made before anything is written, so that an import never writes rows
    // it cannot report.
    std::optional<Failure> Open();
    // False when the row could not be kept (see Error).
    bool Add(const RowReport &row);
    qint64 Rows() const { return m_rows; }
    qint64 NotTaken() const { return m_notTaken; }
    qint64 Count(const QString &status) const;
    QString Error() const { return m_error; }

    // Writes the report: the table of rows not taken with the summary, or
    // every row as CSV or in the JSON document beside `json`'s keys.
    std::optional<Failure> Emit(const ToolIo &io, const QString &file, const QString &summary,
                                QJsonObject json);

    QList<Column> Columns() const;
    QList<Cell> Cells(const RowReport &row) const;

private:
    std::optional<Failure> Replay(const std::function<void(const RowReport &)> &each);

    Format m_format;
    bool m_withDetail;
    QString m_okStatus;
    QTemporaryFile m_spool;
    qint64 m_rows = 0;
    qint64 m_notTaken = 0;
    QHash<QString, qint64> m_counts; // rows by status
    QString m_error;
};

} // namespace kqctl
