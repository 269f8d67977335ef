#pragma once

#include "core/records/CsvCell.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kqctl {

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

// Reads a CSV file record by record, as ParseCsv reads it, holding only one
// record in memory; a record longer than kMaxCsvRecordBytes is an error.
std::optional<CsvError> ReadCsv(QIODevice &device, std::vector<CsvRow> &rows);

using kq::CsvField;
using kq::NeutraliseFormula;
using kq::RestoreFormula;

} // namespace kqctl
