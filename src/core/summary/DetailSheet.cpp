/*
 * Lays a department's detail out as print pages of placed texts and ruled lines, in twips on A4
 * landscape. BuildDetailSheet splits the members into pages of kDetailRowsPerPage rows. AddHeading
 * gives each page the same heading and column headings, and AddRuling gives it its lines. One
 * Columns, made from the month's day count, serves every page so that the days line up. The totals
 * row follows the last member and the remarks flow below it onto further pages; once the page
 * count is known, each page gets its legend, signature line and page number.
 */
#include "core/summary/DetailSheet.h"

#include "core/records/Text.h"

#include <algorithm>

namespace kq {

namespace {
constexpr double kMargin = 454; // 8 mm
constexpr double kLeft = kMargin;
// The right edge of the table and of the page's texts: 16838 − 454 = 16384.
constexpr double kRight = kDetailWidth - kMargin;
constexpr double kNumberWidth = 900;
constexpr double kNameWidth = 1200;
constexpr double kCountWidth = 480;
constexpr double kRateWidth = 640;
constexpr double kTableTop = 1450;
constexpr double kHeadRow = 260; // the date row and the weekday row
constexpr double kRowHeight = 300;
// The lowest a table row or remark line may end. A full page of 28 members ends at 1970 + 28 × 300
// = 10370, inside it, and a 29th row would pass it.
constexpr double kTableBottomLimit = 10400;
constexpr double kLegendTop = 10480;
constexpr double kSignatureTop = 10860;
constexpr double kPageNumberTop = 11200;
constexpr double kRemarkLine = 260;

constexpr double kMarkPoints = 7.5;
constexpr double kBodyPoints = 8;
constexpr double kNamePoints = 9;

// The five count headings, then the rate's, in the order AddCounts writes the values; Columns
// gives the sixth the wider rate width.
const char16_t *const kCountHeadings[] = {u"正常", u"迟到", u"早退", u"空缺", u"缺勤", u"出勤率"};

PageText Text(double x, double y, double width, double height, const QString &text, double points,
              PageText::Align align = PageText::Align::Center)
{
    PageText t;
    t.x = x;
    t.y = y;
    t.width = width;
    t.height = height;
    t.text = text;
    t.points = points;
    t.align = align;
    return t;
}

// Where the columns lie: the staff number, the name, one per day, then the
// five counts and the rate.
struct Columns
{
    double dayLeft = 0;
    double dayWidth = 0;
    double countsLeft = 0;
    int days = 0;

    // At least one day column, so that the day width never divides by zero. For a 31-day month,
    // dayLeft = 454 + 900 + 1200 = 2554 and countsLeft = 16384 − 5 × 480 − 640 = 13344, so each
    // day is (13344 − 2554) / 31 ≈ 348 twips wide.
    explicit Columns(int dayCount) : days(std::max(dayCount, 1))
    {
        dayLeft = kLeft + kNumberWidth + kNameWidth;
        countsLeft = kRight - 5 * kCountWidth - kRateWidth;
        dayWidth = (countsLeft - dayLeft) / days;
    }
    // Columns 0 to 4 are the counts and column 5 is the rate.
    double CountLeft(int c) const { return countsLeft + c * kCountWidth; }
    double CountWidth(int c) const { return c < 5 ? kCountWidth : kRateWidth; }
};

void AddHeading(PrintPage &page, const DepartmentDetail &detail, const SheetHeading &heading,
                const Columns &cols)
{
    // Without an organisation name the title is the bare report name, with no leading space.
    const QString title = heading.orgName.isEmpty() ? QStringLiteral("考勤明细表")
                                                    : heading.orgName + QStringLiteral(" 考勤明细表");
    PageText titleText = Text(kLeft, kMargin, kRight - kLeft, 450, title, 16);
    titleText.bold = true;
    page.texts.push_back(titleText);
    page.texts.push_back(Text(kLeft, 1080, 4000, 300,
                              QStringLiteral("部门：") + StripSpaces(detail.department), 10.5,
                              PageText::Align::Left));
    const QString month = QStringLiteral("考勤月份：%1年%2月（%3 至 %4）")
                              .arg(heading.month.year)
                              .arg(heading.month.index)
                              .arg(ShortDate(MonthStart(heading.month, heading.cutoff)),
                                   ShortDate(MonthEnd(heading.month, heading.cutoff)));
    page.texts.push_back(Text(4600, 1080, 7000, 300, month, 10.5, PageText::Align::Left));
    page.texts.push_back(Text(kRight - 3400, 1080, 3400, 300,
                              QStringLiteral("打印日期：") + ShortDate(heading.printDate), 10.5,
                              PageText::Align::Left));
    if (detail.closed) {
        // Sits at the top right, beside the centred title, and shows only the first eight
        // characters of the chain head.
        PageText closed = Text(kRight - 4200, kMargin + 60, 4200, 330,
                               QStringLiteral("本月已月结 %1 %2")
                                   .arg(ShortDate(detail.closed->closedOn), detail.closed->chainHead.left(8)),
                               10.5, PageText::Align::Left);
        closed.bold = true;
        page.texts.push_back(closed);
    }

    // The column headings: two rows high beside the days, whose date and
    // weekday take a row each.
    const double y = kTableTop;
    const double high = 2 * kHeadRow;
    page.texts.push_back(Text(kLeft, y, kNumberWidth, high, QStringLiteral("工号"), kBodyPoints));
    page.texts.push_back(
        Text(kLeft + kNumberWidth, y, kNameWidth, high, QStringLiteral("姓名"), kBodyPoints));
    for (size_t i = 0; i < detail.days.size(); ++i) {
        const DetailDay &day = detail.days[i];
        const double x = cols.dayLeft + static_cast<double>(i) * cols.dayWidth;
        // A holiday writes 节 in place of its weekday. Both heading cells take their shading from
        // the rest flag alone.
        PageText date = Text(x, y, cols.dayWidth, kHeadRow, QString::number(day.date.day()), kMarkPoints);
        PageText weekday = Text(x, y + kHeadRow, cols.dayWidth, kHeadRow,
                                day.holiday ? kMarkHoliday : WeekdayMark(day.weekday), kMarkPoints);
        date.shaded = weekday.shaded = day.restDay;
        page.texts.push_back(date);
        page.texts.push_back(weekday);
    }
    for (int c = 0; c < 6; ++c)
        page.texts.push_back(Text(cols.CountLeft(c), y, cols.CountWidth(c), high,
                                  QString::fromUtf16(kCountHeadings[c]), kBodyPoints));
}

// The rules of a table of `rows` rows under the headings.
void AddRuling(PrintPage &page, const Columns &cols, int rows)
{
    const double top = kTableTop;
    const double head = kTableTop + 2 * kHeadRow;
    const double bottom = head + rows * kRowHeight;
    page.lines.push_back({kLeft, top, kRight, top});
    // The line between the date row and the weekday row runs under the days only, since the other
    // headings span both rows.
    page.lines.push_back({cols.dayLeft, top + kHeadRow, cols.countsLeft, top + kHeadRow});
    // Draws rows + 1 lines: one under the headings and one under each row. With 0 rows, only the
    // headings are ruled.
    for (int r = 0; r <= rows; ++r)
        page.lines.push_back({kLeft, head + r * kRowHeight, kRight, head + r * kRowHeight});
    // The verticals are the table's edges, the border after the staff number, the border before
    // the first day and one between each pair of days. Each count column also gets one before it,
    // and the first of these closes the last day. All run from the headings' top to the table's
    // bottom.
    std::vector<double> xs = {kLeft, kLeft + kNumberWidth, cols.dayLeft};
    for (int d = 1; d < cols.days; ++d)
        xs.push_back(cols.dayLeft + d * cols.dayWidth);
    for (int c = 0; c < 6; ++c)
        xs.push_back(cols.CountLeft(c));
    xs.push_back(kRight);
    for (const double x : xs)
        page.lines.push_back({x, top, x, bottom});
}

void AddCounts(PrintPage &page, const Columns &cols, double y, const std::optional<MonthTotals> &totals,
               bool bold)
{
    // A row without totals, such as a member whose attendance record could not be read, leaves its
    // count cells blank.
    if (!totals)
        return;
    const double counts[] = {totals->normal, totals->late, totals->early, totals->vacancy, totals->absence};
    for (int c = 0; c < 6; ++c) {
        PageText t = Text(cols.CountLeft(c), y, cols.CountWidth(c), kRowHeight,
                          c < 5 ? NumberText(counts[c]) : SheetRateText(totals), kBodyPoints);
        t.bold = bold;
        page.texts.push_back(t);
    }
}

void AddMember(PrintPage &page, const Columns &cols, double y, const DetailRow &row)
{
    page.texts.push_back(Text(kLeft, y, kNumberWidth, kRowHeight, row.staffNumber, kBodyPoints));
    page.texts.push_back(Text(kLeft + kNumberWidth, y, kNameWidth, kRowHeight, row.name, kNamePoints));
    // Cells beyond the day columns are not drawn, so a row with more cells than the headings have
    // days stays inside the table.
    for (size_t i = 0; i < row.cells.size() && static_cast<int>(i) < cols.days; ++i) {
        PageText mark = Text(cols.dayLeft + static_cast<double>(i) * cols.dayWidth, y, cols.dayWidth,
                             kRowHeight, row.cells[i].marks, kMarkPoints);
        mark.shaded = row.cells[i].corrected;
        page.texts.push_back(mark);
    }
    AddCounts(page, cols, y, row.totals, false);
}

void AddFoot(PrintPage &page)
{
    QString legend = QStringLiteral("说明：");
    for (const auto &[mark, meaning] : DetailLegend())
        legend += mark + u' ' + meaning + QStringLiteral("  ");
    legend += QStringLiteral("灰底 备注更正；每格前一标记为上午，后一标记为下午");
    page.texts.push_back(Text(kLeft, kLegendTop, kRight - kLeft, 300, legend, 8.5, PageText::Align::Left));
    page.texts.push_back(Text(kRight - 5200, kSignatureTop, 5200, 300, QStringLiteral("执行主管签字："), 10.5,
                              PageText::Align::Left));
}

QString RemarkLine(const DetailRemark &remark)
{
    return QStringLiteral("%1（%2） %3：%4")
        .arg(remark.name, remark.staffNumber, ShortDate(remark.date), NormalizeSpaces(remark.text));
}
} // namespace

// The department with its spaces stripped, then the year and the month.
QString DetailJobName(const QString &department, AttendanceMonth month)
{
    return QStringLiteral("考勤明细 %1 %2年%3月")
        .arg(StripSpaces(department))
        .arg(month.year)
        .arg(month.index);
}

PrintDocument BuildDetailSheet(const DepartmentDetail &detail, const SheetHeading &heading)
{
    PrintDocument document;
    document.title = DetailJobName(detail.department, heading.month);
    document.width = kDetailWidth;
    document.height = kDetailHeight;
    document.landscape = true;
    const Columns cols(static_cast<int>(detail.days.size()));

    // The members, then the totals row; a last page full of members leaves
    // the totals to a page of their own.
    const size_t members = detail.rows.size();
    // One page more than the full pages. 30 members give 2 pages: 28 members, then 2 with the
    // totals. 28 members also give 2, the second holding the totals alone, since a 29th row would
    // pass kTableBottomLimit. 0 members give one page with only the totals.
    const size_t tablePages = members / kDetailRowsPerPage + 1;
    const double head = kTableTop + 2 * kHeadRow;
    for (size_t p = 0; p < tablePages; ++p) {
        PrintPage page;
        AddHeading(page, detail, heading, cols);
        // Counts the rows drawn, so it is also where the totals row goes and how many rows
        // AddRuling rules.
        int j = 0;
        for (; j < kDetailRowsPerPage; ++j) {
            const size_t e = p * kDetailRowsPerPage + static_cast<size_t>(j);
            if (e >= members)
                break;
            AddMember(page, cols, head + j * kRowHeight, detail.rows[e]);
        }
        // Only the last page carries the totals row, directly under its last member.
        if (p + 1 == tablePages) {
            PageText caption = Text(kLeft + kNumberWidth, head + j * kRowHeight, kNameWidth, kRowHeight,
                                    kDepartmentTotalsCaption, kNamePoints);
            caption.bold = true;
            page.texts.push_back(caption);
            AddCounts(page, cols, head + j * kRowHeight, detail.totals, true);
            ++j;
        }
        AddRuling(page, cols, j);
        document.pages.push_back(std::move(page));
    }

    // The remarks below the table of the last page, then on pages of their
    // own under the same heading.
    double y = head + static_cast<double>(members % kDetailRowsPerPage + 1) * kRowHeight + 120;
    // The remarks start 120 twips under the totals row, which comes after members % 28 member
    // rows. For 30 members that is 1970 + 3 × 300 + 120 = 2990.
    if (!detail.remarks.empty()) {
        // The pointer is taken again after every emplace_back, since growing the vector may move
        // its pages.
        PrintPage *page = &document.pages.back();
        const auto start = [&](bool continued) {
            page->texts.push_back(Text(kLeft, y, 3000, kRemarkLine,
                                       continued ? QStringLiteral("备注（续）：") : QStringLiteral("备注："),
                                       kNamePoints, PageText::Align::Left));
            y += kRemarkLine;
        };
        // The caption and at least one remark must fit together, or both start a new page. With 27
        // members, y is already 1970 + 28 × 300 + 120 = 10490, past the limit.
        if (y + 2 * kRemarkLine > kTableBottomLimit) {
            document.pages.emplace_back();
            page = &document.pages.back();
            AddHeading(*page, detail, heading, cols);
            // A ruling of no rows repeats the column headings' lines above the remarks.
            AddRuling(*page, cols, 0);
            y = head + 120;
        }
        start(false);
        for (const DetailRemark &remark : detail.remarks) {
            // A remark that would end past the limit opens a new page under the same heading, with
            // the continued caption.
            if (y + kRemarkLine > kTableBottomLimit) {
                document.pages.emplace_back();
                page = &document.pages.back();
                AddHeading(*page, detail, heading, cols);
                AddRuling(*page, cols, 0);
                y = head + 120;
                start(true);
            }
            // Indented 200 twips under the caption.
            page->texts.push_back(Text(kLeft + 200, y, kRight - kLeft - 200, kRemarkLine, RemarkLine(remark),
                                       kBodyPoints, PageText::Align::Left));
            y += kRemarkLine;
        }
    }

    // The count is taken only after the remarks have added their pages, so every page's 共 M is the
    // final total.
    const size_t pages = document.pages.size();
    for (size_t p = 0; p < pages; ++p) {
        PrintPage &page = document.pages[p];
        AddFoot(page);
        page.texts.push_back(Text(kLeft, kPageNumberTop, kRight - kLeft, 300,
                                  QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(pages), 10.5));
        // A signed sheet names the journal's state it shows.
        if (!heading.journalMark.isEmpty())
            page.texts.push_back(
                Text(kLeft, kPageNumberTop + 300, kRight - kLeft, 260, heading.journalMark, 9));
    }
    return document;
}

} // namespace kq
