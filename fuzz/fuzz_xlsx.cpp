// The staff import's workbooks: any bytes read as an xlsx file's first
// worksheet, within small limits so that each run stays quick; whatever is
// read must keep to them.

#include "FuzzSupport.h"

#include "export/WorkbookReader.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    WorkbookLimits limits;
    limits.sheetBytes = 1 << 20;
    limits.sharedStringBytes = 1 << 20;
    limits.rows = 100;
    limits.columns = 20;
    limits.cells = 1000;
    limits.cellChars = 200;
    const Result<Worksheet> sheet = ReadFirstWorksheet(fuzz::Bytes(data, size), limits);
    if (!sheet) {
        fuzz::Require(!sheet.error().isEmpty());
        return 0;
    }
    fuzz::Require(static_cast<qint64>(sheet->rows.size()) <= limits.rows);
    qint64 previous = 0;
    for (const SheetRow &row : sheet->rows) {
        fuzz::Require(row.number > previous && !row.cells.empty());
        fuzz::Require(static_cast<int>(row.cells.size()) <= limits.columns);
        fuzz::Require(row.cells.back().kind != SheetCellKind::Empty);
        previous = row.number;
        for (const SheetCell &cell : row.cells)
            fuzz::Require(cell.text.size() <= limits.cellChars);
    }
    return 0;
}
