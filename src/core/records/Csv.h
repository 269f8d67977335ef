#pragma once

#include "core/records/CsvCell.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kq {

// One record of a CSV file and the line it starts on (from 1).
struct CsvRow final
{
    qint64 line = 0;
    QStringList fields;
};

struct CsvError final
{
    qint64 line = 0;
    QString message;
};

// Reads CSV as spreadsheets write it: UTF-8 (a byte order mark is skipped),
// fields separated by commas, quoted with double quotes (a quote inside
// doubled), records ended by CR LF or LF; blank lines are skipped. Anything
// else is refused with its line rather than guessed at: bytes that are not
// UTF-8 (a file saved in code page 936, for one), NUL bytes, a quote inside an
// unquoted field, text after a closing quote, a quote left open.
std::optional<CsvError> ParseCsv(const QByteArray &bytes, std::vector<CsvRow> &rows);

// The longest record an import takes, in bytes: no row of either import
// comes near it, and an endless line (/dev/zero) stops there.
inline constexpr qsizetype kMaxCsvRecordBytes = 64 * 1024;
// The most an input that cannot be read twice may bring, kept in a
// temporary file between the check and the writing.
inline constexpr qint64 kMaxCsvCopyBytes = qint64(1) << 30;

// Reads a CSV file record by record, as ParseCsv reads it, holding only one
// record in memory; a record longer than kMaxCsvRecordBytes is an error.
class CsvReader final
{
public:
    // Every byte read is also written to `copy` when given: the one pass
    // over an input that cannot be read twice (a pipe) keeps it there.
    explicit CsvReader(QIODevice &device, QIODevice *copy = nullptr);

    // The next record: false at the end of the input or at the first error.
    bool Next(CsvRow &row);
    const std::optional<CsvError> &Error() const { return m_error; }

private:
    bool Fill();

    QIODevice &m_device;
    QIODevice *m_copy;
    qint64 m_line = 1; // the line the next record to gather starts on
    bool m_first = true;
    bool m_ended = false;
    qint64 m_copied = 0;
    QByteArray m_buffer;
    std::vector<CsvRow> m_pending; // the records of the last lines gathered
    size_t m_next = 0;
    std::optional<CsvError> m_error;
};

// All records of a device, for inputs known to be small.
std::optional<CsvError> ReadCsv(QIODevice &device, std::vector<CsvRow> &rows);

} // namespace kq
