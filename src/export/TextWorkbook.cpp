/*
 * Writes one worksheet of plain text from a heading list and rows, through WriteWorkbookFile. Each
 * column's width comes from the longest text among its heading and all rows. Each column also
 * carries the text format, so cells typed in later stay text. The headings fill the frozen row 0
 * and the rows follow from row 1.
 */
#include "export/TextWorkbook.h"

#include "export/SummaryExport.h"
#include "export/WorkbookFile.h"

#include <algorithm>

namespace kq {

Status WriteTextWorkbook(const QString &path, const QString &sheetName, const QStringList &headings,
                         const std::vector<QStringList> &rows)
{
    return WriteWorkbookFile(path, [&](lxw_workbook *book) {
        lxw_format *heading = AddFormat(book, 11, true, false, LXW_ALIGN_LEFT, "@");
        lxw_format *text = AddFormat(book, 11, false, false, LXW_ALIGN_LEFT, "@");
        lxw_worksheet *sheet =
            workbook_add_worksheet(book, WorksheetName(sheetName, {}).toUtf8().constData());
        for (qsizetype c = 0; c < headings.size(); ++c) {
            // Wide enough for the longest text of the column, within reason;
            // a Chinese character takes about two widths.
            qsizetype widest = 4;
            const auto measure = [&widest](const QString &t) {
                qsizetype width = 0;
                for (const QChar ch : t)
                    width += ch.unicode() >= 0x2E80 ? 2 : 1;
                widest = std::max(widest, width);
            };
            measure(headings[c]);
            for (const QStringList &row : rows)
                measure(row.value(c));
            const auto col = static_cast<lxw_col_t>(c);
            // The width is capped at 40 and then padded by 2, so a column is between 6 and 42
            // wide.
            worksheet_set_column(sheet, col, col, static_cast<double>(std::min<qsizetype>(widest, 40)) + 2,
                                 text);
            WriteTextCell(sheet, 0, col, headings[c], heading);
        }
        worksheet_freeze_panes(sheet, 1, 0);
        lxw_row_t r = 1;
        for (const QStringList &row : rows) {
            // Rows may be shorter or longer than headings; cells past the headings are written,
            // but those columns keep the default width and format.
            for (qsizetype c = 0; c < row.size(); ++c)
                WriteTextCell(sheet, r, static_cast<lxw_col_t>(c), row[c], text);
            ++r;
        }
    });
}

} // namespace kq
