#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kq {

// What a cell of a worksheet held. Only text and empty cells carry a text
// that a person typed as such; a number is the spreadsheet's reading of what
// was typed (a staff number 007 becomes 7, an identity number 1.1E+17).
enum class SheetCellKind { Empty, Text, Number, Boolean, Error, Date, Formula };

struct SheetCell final
{
    SheetCellKind kind = SheetCellKind::Empty;
    // The text; for a number, boolean, error or date the value as the file
    // writes it ("7", "1.10101199002021E+17"); for a formula its cached
    // result, if any.
    QString text;
};

// One row of a worksheet that holds anything: its number as the spreadsheet
// shows it (from 1), and its cells from column A up to the last one that is
// not empty.
struct SheetRow final
{
    qint64 number = 0;
    std::vector<SheetCell> cells;
};

struct Worksheet final
{
    QString name;
    std::vector<SheetRow> rows; // in the order of the file, empty rows left out
    QStringList merged;         // ranges of merged cells ("A1:C1")
};

// The limits a workbook must keep to be read at all: a workbook past any of
// them is refused with the reason, before it costs more memory or time.
struct WorkbookLimits final
{
    qint64 fileBytes = qint64(256) << 20;
    qint64 sheetBytes = qint64(64) << 20;        // the worksheet's XML, unpacked
    qint64 sharedStringBytes = qint64(64) << 20; // the shared strings' XML, unpacked
    qint64 partBytes = qint64(1) << 20;          // the workbook's other parts read
    qint64 rows = 65536;                         // rows that hold anything
    int columns = 256;                           // the last column a cell may lie in
    qint64 cells = qint64(1) << 20;              // cells that hold anything
    qint64 sharedStrings = qint64(1) << 20;
    qint64 cellChars = 32767; // the most a spreadsheet itself keeps in a cell
};

// The first worksheet of an Office Open XML workbook (.xlsx), as written by
// Excel, WPS, LibreOffice and the libraries: shared strings, inline strings,
// numbers, booleans, errors, dates and formulas are told apart. Anything
// that is not such a workbook, or goes past `limits`, is refused with a
// message naming what is wrong (and the row, where there is one).
Result<Worksheet> ReadFirstWorksheet(const QString &path, const WorkbookLimits &limits = {});
Result<Worksheet> ReadFirstWorksheet(const QByteArray &bytes, const WorkbookLimits &limits = {});

// A cell's place as a spreadsheet names it: column 0, row 5 is "A5".
QString CellName(int column, qint64 row);

} // namespace kq
