/*
 * Writes the monthly summary as a workbook or as CSV, with one portrait A4 worksheet of eight
 * columns per department. It also makes the worksheet names that the other workbooks here use.
 * WriteSummaryWorkbook builds one Formats set, then for each department takes an unused name from
 * WorksheetName and fills a sheet with WriteSheet. WriteSheet takes the counts of its member and
 * totals rows from WriteTotals. WorksheetName cleans a department into a name a spreadsheet
 * accepts and adds a number until no name in taken matches.
 */
#include "export/SummaryExport.h"

#include "core/records/Text.h"
#include "core/records/WholeFile.h"
#include "core/summary/SummaryCsv.h"
#include "export/WorkbookFile.h"

namespace kq {

namespace {
constexpr int kColumns = 8; // staff number, name, five counts, rate

// Column widths in characters; a Chinese character takes about two.
constexpr double kWidths[kColumns] = {12, 16, 8, 8, 8, 8, 8, 10};

struct Formats
{
    lxw_format *title = nullptr;
    lxw_format *subtitle = nullptr;
    lxw_format *heading = nullptr;
    lxw_format *text = nullptr;
    lxw_format *count = nullptr;
    lxw_format *rate = nullptr;
    lxw_format *totalsText = nullptr;
    lxw_format *totalsCount = nullptr;
    lxw_format *totalsRate = nullptr;
};

Formats MakeFormats(lxw_workbook *book)
{
    Formats f;
    f.title = AddFormat(book, 14, true, false, LXW_ALIGN_CENTER);
    f.subtitle = AddFormat(book, 11, false, false, LXW_ALIGN_LEFT);
    f.heading = AddFormat(book, 11, true, true, LXW_ALIGN_CENTER);
    f.text = AddFormat(book, 11, false, true, LXW_ALIGN_LEFT);
    f.count = AddFormat(book, 11, false, true, LXW_ALIGN_RIGHT, "0");
    f.rate = AddFormat(book, 11, false, true, LXW_ALIGN_RIGHT, "0.0%");
    f.totalsText = AddFormat(book, 11, true, true, LXW_ALIGN_LEFT);
    f.totalsCount = AddFormat(book, 11, true, true, LXW_ALIGN_RIGHT, "0");
    f.totalsRate = AddFormat(book, 11, true, true, LXW_ALIGN_RIGHT, "0.0%");
    return f;
}

// The five counts and the rate; blank cells where there is nothing to count.
void WriteTotals(lxw_worksheet *sheet, lxw_row_t row, const std::optional<MonthTotals> &totals,
                 lxw_format *count, lxw_format *rateFormat)
{
    if (!totals) {
        // Columns 2 to 7 stay blank; column 7, the last, takes the rate format.
        for (lxw_col_t c = 2; c < kColumns; ++c)
            worksheet_write_blank(sheet, row, c, c + 1 == kColumns ? rateFormat : count);
        return;
    }
    const double values[] = {totals->normal, totals->late, totals->early, totals->vacancy, totals->absence};
    // Count c lands in column c + 2, after the staff number and name; the rate goes to column 7,
    // its percentage divided by 100 for the "0.0%" format.
    for (lxw_col_t c = 0; c < 5; ++c)
        worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c + 2), values[c] == 0 ? 0.0 : values[c],
                               count);
    if (const std::optional<double> rate = AttendanceRate(*totals))
        worksheet_write_number(sheet, row, kColumns - 1, *rate / 100, rateFormat);
    else
        worksheet_write_blank(sheet, row, kColumns - 1, rateFormat);
}

void WriteSheet(lxw_workbook *book, const Formats &f, const DepartmentSummary &summary,
                const WorkbookHeading &heading, const QString &name)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.toUtf8().constData());
    for (lxw_col_t c = 0; c < kColumns; ++c)
        worksheet_set_column(sheet, c, c, kWidths[c], nullptr);
    worksheet_set_paper(sheet, 9); // A4
    worksheet_set_portrait(sheet);
    worksheet_center_horizontally(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    // Only row 2, the column headings, repeats on each printed page.
    worksheet_repeat_rows(sheet, 2, 2);

    const QString title = heading.orgName.isEmpty() ? QStringLiteral("考勤月汇总")
                                                    : heading.orgName + QStringLiteral(" 考勤月汇总");
    worksheet_merge_range(sheet, 0, 0, 0, kColumns - 1, title.toUtf8().constData(), f.title);
    const QString period = QStringLiteral("部门：%1    考勤月份：%2年%3月（%4 至 %5）")
                               .arg(summary.department)
                               .arg(heading.month.year)
                               .arg(heading.month.index)
                               .arg(ShortDate(MonthStart(heading.month, heading.cutoff)),
                                    ShortDate(MonthEnd(heading.month, heading.cutoff)));
    worksheet_merge_range(sheet, 1, 0, 1, kColumns - 1, period.toUtf8().constData(), f.subtitle);

    // SummaryHeadings has the department at index 2; with it removed, the first eight headings
    // match the kColumns columns in order.
    QStringList headings = SummaryHeadings();
    headings.removeAt(2); // the department stands in the title
    for (lxw_col_t c = 0; c < kColumns; ++c)
        WriteTextCell(sheet, 2, c, headings[c], f.heading);
    // Keeps the title, subtitle and heading rows in view while scrolling.
    worksheet_freeze_panes(sheet, 3, 0);

    lxw_row_t row = 3;
    for (const SummaryRow &member : summary.rows) {
        // Staff numbers stay text: "0012" must not become 12.
        WriteTextCell(sheet, row, 0, member.staffNumber, f.text);
        WriteTextCell(sheet, row, 1, NormalizeSpaces(member.name), f.text);
        WriteTotals(sheet, row, member.totals, f.count, f.rate);
        ++row;
    }
    // The totals row sits directly under the last member: no staff number, and the caption in the
    // name column.
    worksheet_write_blank(sheet, row, 0, f.totalsText);
    WriteTextCell(sheet, row, 1, kDepartmentTotalsCaption, f.totalsText);
    WriteTotals(sheet, row, summary.totals, f.totalsCount, f.totalsRate);
    if (!heading.journalMark.isEmpty()) {
        // The journal mark goes two rows below the totals, leaving one empty row between them.
        worksheet_merge_range(sheet, row + 2, 0, row + 2, kColumns - 1,
                              heading.journalMark.toUtf8().constData(), f.subtitle);
        // On paper too, at the foot of every page; "&" is the footer's own.
        const QString footer = QStringLiteral("&L") +
                               QString(heading.journalMark).replace(u'&', QStringLiteral("&&")) +
                               QStringLiteral("&R第 &P 页 共 &N 页");
        worksheet_set_footer(sheet, footer.toUtf8().constData());
    }
}

} // namespace

QString WorksheetName(const QString &department, const QStringList &taken)
{
    QString base;
    for (const QChar c : department) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32)
            base += u'_';
        else
            base += c;
    }
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("部门");
    // Comparison ignores letter case, so "Sales" and "sales" count as the same name.
    const auto isTaken = [&taken](const QString &name) {
        for (const QString &t : taken) {
            if (t.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QString name = base.left(31);
    for (int n = 2; isTaken(name); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        name = base.left(31 - suffix.size()) + suffix;
    }
    return name;
}

// Each department's chosen name is appended before its sheet is written, so later departments are
// checked against it.
Status WriteSummaryWorkbook(const QString &path, const std::vector<DepartmentSummary> &summaries,
                            const WorkbookHeading &heading)
{
    return WriteWorkbookFile(path, [&](lxw_workbook *book) {
        const Formats formats = MakeFormats(book);
        QStringList names;
        for (const DepartmentSummary &summary : summaries) {
            names.append(WorksheetName(summary.department, names));
            WriteSheet(book, formats, summary, heading, names.last());
        }
    });
}

Status WriteSummaryCsv(const QString &path, const std::vector<DepartmentSummary> &summaries)
{
    // Whole or not at all: a full disk leaves no cut file reported as saved.
    return WriteWholeFile(path, SummaryCsv(summaries));
}

} // namespace kq
