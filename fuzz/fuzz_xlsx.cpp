// The staff import's workbooks: any bytes read as an xlsx file's first
// worksheet, within small limits so that each run stays quick; whatever is
// read must keep to them. Bytes that begin with "<" are taken for the
// worksheet's XML (and, after a line "--", the shared strings' XML) and
// packed into a workbook first: a zip file's checksums would turn nearly
// every change of packed bytes away before the XML is read.

#include "FuzzSupport.h"
#include "FuzzZip.h"

#include "export/WorkbookReader.h"

using namespace kq;

namespace {
QByteArray Pack(const QByteArray &bytes)
{
    const qsizetype cut = bytes.indexOf("\n--\n");
    const QByteArray sheet = cut < 0 ? bytes : bytes.left(cut);
    const QByteArray shared = cut < 0 ? QByteArray() : bytes.mid(cut + 4);
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::vector<std::pair<const char *, QByteArray>> parts = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"" + rel.chopped(1) +
             "\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         rels + "<Relationship Id=\"rId1\" Type=\"" + rel +
             "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
             "Type=\"" +
             rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", shared},
    };
    return fuzz::Zip(parts);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    WorkbookLimits limits;
    limits.sheetBytes = 1 << 20;
    limits.sharedStringBytes = 1 << 20;
    limits.rows = 100;
    limits.columns = 20;
    limits.cells = 1000;
    limits.cellChars = 200;
    QByteArray bytes = fuzz::Bytes(data, size);
    if (bytes.startsWith('<'))
        bytes = Pack(bytes);
    const Result<Worksheet> sheet = ReadFirstWorksheet(bytes, limits);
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
