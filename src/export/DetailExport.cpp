/*
 * Writes the monthly attendance detail, one worksheet per department, either as a workbook or as
 * CSV. WriteDetailWorkbook gives WriteWorkbookFile a callback that builds one Formats set for the
 * whole workbook. For each department it then takes a worksheet name not yet used and lays out the
 * sheet with WriteSheet. Each sheet has two title rows, two heading rows, a row per member, a
 * totals row and trailing notes, and WriteCounts fills the six count columns of both member and
 * totals rows. The CSV form is the text DetailCsv builds, handed to WriteWholeFile.
 */
#include "export/DetailExport.h"

#include "core/records/Text.h"
#include "core/records/WholeFile.h"
#include "core/summary/SummaryCsv.h"
#include "export/WorkbookFile.h"

namespace kq {

namespace {
struct Formats
{
    lxw_format *title = nullptr;
    lxw_format *subtitle = nullptr;
    lxw_format *heading = nullptr;
    lxw_format *restHeading = nullptr;
    lxw_format *text = nullptr;
    lxw_format *mark = nullptr;
    lxw_format *corrected = nullptr;
    lxw_format *count = nullptr;
    lxw_format *rate = nullptr;
    lxw_format *totalsText = nullptr;
    lxw_format *totalsCount = nullptr;
    lxw_format *totalsRate = nullptr;
    lxw_format *note = nullptr;
};

// Fill colour shared by the rest-day headings and the cells a remark corrected.
constexpr uint32_t kShade = 0xD9D9D9;

// The heading and restHeading pair, like mark and corrected, differ only in the shaded fill; the
// "@" number format makes a cell text, so marks are never read as numbers.
Formats MakeFormats(lxw_workbook *book)
{
    Formats f;
    f.title = AddFormat(book, 14, true, false, LXW_ALIGN_CENTER);
    f.subtitle = AddFormat(book, 10, false, false, LXW_ALIGN_LEFT);
    f.heading = AddFormat(book, 9, true, true, LXW_ALIGN_CENTER);
    f.restHeading = AddFormat(book, 9, true, true, LXW_ALIGN_CENTER);
    format_set_bg_color(f.restHeading, kShade);
    f.text = AddFormat(book, 9, false, true, LXW_ALIGN_LEFT, "@");
    f.mark = AddFormat(book, 9, false, true, LXW_ALIGN_CENTER, "@");
    f.corrected = AddFormat(book, 9, false, true, LXW_ALIGN_CENTER, "@");
    format_set_bg_color(f.corrected, kShade);
    f.count = AddFormat(book, 9, false, true, LXW_ALIGN_RIGHT, "0");
    f.rate = AddFormat(book, 9, false, true, LXW_ALIGN_RIGHT, "0.0%");
    f.totalsText = AddFormat(book, 9, true, true, LXW_ALIGN_LEFT);
    f.totalsCount = AddFormat(book, 9, true, true, LXW_ALIGN_RIGHT, "0");
    f.totalsRate = AddFormat(book, 9, true, true, LXW_ALIGN_RIGHT, "0.0%");
    f.note = AddFormat(book, 9, false, false, LXW_ALIGN_LEFT);
    return f;
}

// Fills six cells from column first: normal, late, early, vacancy and absence, then the rate.
// Without totals all six are blank but keep their format, so the borders run on. AttendanceRate
// gives a percentage, so 95.5 is written as 0.955 and the "0.0%" format shows 95.5%; when it gives
// no rate the rate cell is blank.
void WriteCounts(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t first,
                 const std::optional<MonthTotals> &totals, lxw_format *count, lxw_format *rateFormat)
{
    if (!totals) {
        for (lxw_col_t c = 0; c < 6; ++c)
            worksheet_write_blank(sheet, row, first + c, c == 5 ? rateFormat : count);
        return;
    }
    const double values[] = {totals->normal, totals->late, totals->early, totals->vacancy, totals->absence};
    for (lxw_col_t c = 0; c < 5; ++c)
        worksheet_write_number(sheet, row, first + c, values[c] == 0 ? 0.0 : values[c], count);
    if (const std::optional<double> rate = AttendanceRate(*totals))
        worksheet_write_number(sheet, row, first + 5, *rate / 100, rateFormat);
    else
        worksheet_write_blank(sheet, row, first + 5, rateFormat);
}

void WriteSheet(lxw_workbook *book, const Formats &f, const DepartmentDetail &detail,
                const WorkbookHeading &heading, const QString &name)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.toUtf8().constData());
    // Columns: 0 staff number, 1 name, one per day from 2, then five counts and the rate; with 31
    // days the counts start at 33 and last is 38.
    const auto days = static_cast<lxw_col_t>(detail.days.size());
    const lxw_col_t firstDay = 2;
    const lxw_col_t firstCount = firstDay + days;
    const lxw_col_t last = firstCount + 5;
    worksheet_set_column(sheet, 0, 0, 9, nullptr);
    worksheet_set_column(sheet, 1, 1, 9, nullptr);
    // With no days, firstCount - 1 is 1 and the range would end before it starts, so the day width
    // is set only when there are days.
    if (days > 0)
        worksheet_set_column(sheet, firstDay, firstCount - 1, 3.6, nullptr);
    worksheet_set_column(sheet, firstCount, firstCount + 4, 5, nullptr);
    worksheet_set_column(sheet, last, last, 7, nullptr);
    worksheet_set_paper(sheet, 9); // A4
    worksheet_set_landscape(sheet);
    worksheet_set_margins(sheet, 0.3, 0.3, 0.4, 0.4);
    worksheet_center_horizontally(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    // Rows 2 and 3 are the two heading rows, printed again at the top of each page below one
    // page's width.
    worksheet_repeat_rows(sheet, 2, 3);

    const QString title = heading.orgName.isEmpty() ? QStringLiteral("考勤明细表")
                                                    : heading.orgName + QStringLiteral(" 考勤明细表");
    worksheet_merge_range(sheet, 0, 0, 0, last, title.toUtf8().constData(), f.title);
    QString period = QStringLiteral("部门：%1    考勤月份：%2年%3月（%4 至 %5）")
                         .arg(detail.department)
                         .arg(heading.month.year)
                         .arg(heading.month.index)
                         .arg(ShortDate(MonthStart(heading.month, heading.cutoff)),
                              ShortDate(MonthEnd(heading.month, heading.cutoff)));
    // A closed month adds the closing date and the first eight characters of chainHead to the
    // subtitle.
    if (detail.closed)
        period += QStringLiteral("    本月已月结 %1 %2")
                      .arg(ShortDate(detail.closed->closedOn), detail.closed->chainHead.left(8));
    worksheet_merge_range(sheet, 1, 0, 1, last, period.toUtf8().constData(), f.subtitle);

    // The headings: two rows, the days' dates above their weekdays.
    const auto twoRows = [&](lxw_col_t col, const QString &text) {
        // Merges rows 2 and 3 of one column, for the headings that have no date and weekday split.
        worksheet_merge_range(sheet, 2, col, 3, col, text.toUtf8().constData(), f.heading);
    };
    twoRows(0, QStringLiteral("工号"));
    twoRows(1, QStringLiteral("姓名"));
    for (lxw_col_t d = 0; d < days; ++d) {
        const DetailDay &day = detail.days[d];
        lxw_format *format = day.restDay ? f.restHeading : f.heading;
        worksheet_write_number(sheet, 2, firstDay + d, day.date.day(), format);
        // A holiday shows kMarkHoliday in place of its weekday mark, while the shading still
        // follows restDay.
        WriteTextCell(sheet, 3, firstDay + d, day.holiday ? kMarkHoliday : WeekdayMark(day.weekday), format);
    }
    // Dropping the first three headings leaves the count headings in column order; the loop below
    // reads six of them.
    const QStringList counts = SummaryHeadings().mid(3);
    for (lxw_col_t c = 0; c < 6; ++c)
        twoRows(firstCount + c, counts[static_cast<qsizetype>(c)]);
    // Keeps the title and heading rows and the staff number and name columns in view while
    // scrolling.
    worksheet_freeze_panes(sheet, 4, 2);

    lxw_row_t row = 4;
    for (const DetailRow &member : detail.rows) {
        // Staff numbers stay text: "0012" must not become 12.
        WriteTextCell(sheet, row, 0, member.staffNumber, f.text);
        WriteTextCell(sheet, row, 1, member.name, f.text);
        for (lxw_col_t d = 0; d < days; ++d) {
            // A member with fewer cells than days gets blank cells in the mark format for the
            // rest, so the grid stays whole.
            if (d < member.cells.size()) {
                const DetailCell &cell = member.cells[d];
                WriteTextCell(sheet, row, firstDay + d, MarkText(cell),
                              cell.corrected ? f.corrected : f.mark);
            } else {
                worksheet_write_blank(sheet, row, firstDay + d, f.mark);
            }
        }
        WriteCounts(sheet, row, firstCount, member.totals, f.count, f.rate);
        ++row;
    }
    // The totals row: no staff number, the caption under the names, blank day cells, and the
    // department's counts; one empty row follows it.
    worksheet_write_blank(sheet, row, 0, f.totalsText);
    WriteTextCell(sheet, row, 1, kDepartmentTotalsCaption, f.totalsText);
    for (lxw_col_t d = 0; d < days; ++d)
        worksheet_write_blank(sheet, row, firstDay + d, f.mark);
    WriteCounts(sheet, row, firstCount, detail.totals, f.totalsCount, f.totalsRate);
    row += 2;

    const auto note = [&](const QString &text) {
        // Each note spans the sheet's full width and moves row on, so notes stack in the order
        // they are called.
        worksheet_merge_range(sheet, row, 0, row, last, text.toUtf8().constData(), f.note);
        ++row;
    };
    // The remarks heading appears only when there are remarks; each remark line gives the member,
    // staff number, date and text.
    if (!detail.remarks.empty()) {
        note(QStringLiteral("备注："));
        for (const DetailRemark &remark : detail.remarks)
            note(QStringLiteral("  %1（%2） %3：%4")
                     .arg(remark.name, remark.staffNumber, ShortDate(remark.date),
                          NormalizeSpaces(remark.text)));
    }
    QString legend = QStringLiteral("说明：");
    for (const auto &[mark, meaning] : DetailLegend())
        legend += mark + u' ' + meaning + QStringLiteral("  ");
    legend += kMarkCorrected + QStringLiteral("（灰底） 备注更正；每格前一标记为上午，后一标记为下午");
    note(legend);
    ++row;
    note(QStringLiteral("执行主管签字："));
    // Where the change journal stood when the workbook was made, here and
    // at the foot of every printed page.
    if (!heading.journalMark.isEmpty()) {
        note(heading.journalMark);
        // &L puts the text in the footer's left section; doubling each "&" keeps the mark's own
        // ampersands from being read as footer codes.
        const QString footer =
            QStringLiteral("&L") + QString(heading.journalMark).replace(u'&', QStringLiteral("&&"));
        worksheet_set_footer(sheet, footer.toUtf8().constData());
    }
}
} // namespace

// names grows with each sheet, so a department whose cleaned name matches an earlier one, ignoring
// case, gets a "(2)" style suffix.
Status WriteDetailWorkbook(const QString &path, const std::vector<DepartmentDetail> &details,
                           const WorkbookHeading &heading)
{
    return WriteWorkbookFile(path, [&](lxw_workbook *book) {
        const Formats formats = MakeFormats(book);
        QStringList names;
        for (const DepartmentDetail &detail : details) {
            names.append(WorksheetName(detail.department, names));
            WriteSheet(book, formats, detail, heading, names.last());
        }
    });
}

Status WriteDetailCsv(const QString &path, const std::vector<DepartmentDetail> &details)
{
    return WriteWholeFile(path, DetailCsv(details));
}

} // namespace kq
