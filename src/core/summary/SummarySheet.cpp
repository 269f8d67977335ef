/*
 * Lays out the printed department summary as pages of positioned texts and lines in the sheet's
 * units. Each page repeats the heading block, the column headings and the ruling, then holds up to
 * kSheetRowsPerPage members. The totals row follows the last member on the last page, in bold,
 * with a rule above it. All positions come from fixed tables, and a row's top is looked up in
 * kRowTops, so a row index must stay below kSheetRowsPerPage.
 */
#include "core/summary/SummarySheet.h"

#include "core/records/Text.h"

#include <array>

namespace kq {

namespace {
constexpr double kHeadingPoints = 15.75;
constexpr double kBodyPoints = 14.25;

// Top of each of the 20 rows.
constexpr std::array<double, kSheetRowsPerPage> kRowTops = {2595, 3105,  3615,  4140,  4650,  5160, 5685,
                                                            6195, 6705,  7230,  7740,  8250,  8775, 9285,
                                                            9795, 10320, 10830, 11340, 11865, 12390};
// Left edge of the five count columns.
constexpr std::array<double, 5> kCountLefts = {2985, 3945, 4920, 5910, 6885};

struct Heading
{
    double x;
    const char16_t *text;
};
constexpr std::array<Heading, 8> kHeadings = {{{1485, u"人员姓名"},
                                               {3000, u"正常"},
                                               {4005, u"迟到"},
                                               {5025, u"早退"},
                                               {5985, u"空缺"},
                                               {6945, u"缺勤"},
                                               {7905, u"出勤率"},
                                               {8955, u"系数"}}};

// Builds a positioned text; alignment is centred unless given.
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

void AddRuling(PrintPage &page)
{
    // Draws the frame, the rule under the headings at 2490, and three column rules: after the
    // name, between the first two counts, and before the rate.
    const double left = 1200, right = 9720, top = 1890, bottom = 13080;
    page.lines.push_back({left, top, right, top});
    page.lines.push_back({left, bottom, right, bottom});
    page.lines.push_back({left, top, left, bottom});
    page.lines.push_back({right, top, right, bottom});
    page.lines.push_back({left, 2490, right, 2490});
    for (double x : {2835.0, 3840.0, 7785.0})
        page.lines.push_back({x, top, x, bottom});
}

// One row of the table: a name and, when there is something to count, the
// five counts and the rate.
void AddRow(PrintPage &page, int j, const QString &name, const std::optional<MonthTotals> &totals,
            bool bold = false)
{
    // j indexes kRowTops directly, so it must be 0 to kSheetRowsPerPage - 1.
    const double y = kRowTops[static_cast<size_t>(j)];
    const auto add = [&page, bold](PageText text) {
        text.bold = bold;
        page.texts.push_back(std::move(text));
    };
    add(Text(1410, y, 1245, 405, name, kBodyPoints));
    if (!totals)
        return; // no attendance record to count: the name alone
    const MonthTotals &t = *totals;
    const double counts[] = {t.normal, t.late, t.early, t.vacancy, t.absence};
    for (size_t c = 0; c < kCountLefts.size(); ++c)
        add(Text(kCountLefts[c], y, 800, 400, NumberText(counts[c]), kBodyPoints));
    // The rate box alone is left-aligned and shaded; SheetRateText shows "0%" where the rate is
    // undefined.
    PageText rate = Text(7830, y, 1110, 400, SheetRateText(totals), kBodyPoints, PageText::Align::Left);
    rate.shaded = true;
    add(rate);
}

// The department's totals close the table: a rule above them, then the
// row in bold.
void AddTotalsRow(PrintPage &page, int j, const MonthTotals &totals)
{
    // The rule sits 50 units above the row's top and spans the full frame.
    const double rule = kRowTops[static_cast<size_t>(j)] - 50;
    page.lines.push_back({1200, rule, 9720, rule});
    AddRow(page, j, kDepartmentTotalsCaption, totals, true);
}
} // namespace

QString SheetRateText(const std::optional<MonthTotals> &totals)
{
    // Gives ShownRate's text followed by "%", such as "97.8%" or "100%". No totals, or an
    // undefined rate, gives "0%".
    const std::optional<QString> rate = totals ? ShownRate(*totals) : std::nullopt;
    return rate.value_or(QStringLiteral("0")) + u'%';
}

QString SheetJobName(const QString &department, AttendanceMonth month)
{
    // The print job's title shows the department without spaces, followed by the attendance year
    // and month.
    return QStringLiteral("考勤汇总 %1 %2年%3月")
        .arg(StripSpaces(department))
        .arg(month.year)
        .arg(month.index);
}

PrintDocument BuildSummarySheet(const DepartmentSummary &summary, const SheetHeading &heading)
{
    PrintDocument document;
    document.title = SheetJobName(summary.department, heading.month);
    document.width = kSheetWidth;
    document.height = kSheetHeight;

    const QString orgLine = heading.orgName + QStringLiteral(" (User No: ") + heading.userSerial + u')';
    const QString departmentLine = QStringLiteral("部门：") + StripSpaces(summary.department);
    const QString monthLine =
        QStringLiteral("考勤月份：%1年%2月").arg(heading.month.year).arg(heading.month.index);
    const QString periodLine = QStringLiteral("%1 至 %2")
                                   .arg(ShortDate(MonthStart(heading.month, heading.cutoff)),
                                        ShortDate(MonthEnd(heading.month, heading.cutoff)));

    // The members, then the totals row; a last page full of members leaves
    // the totals to a page of their own.
    const size_t members = summary.rows.size();
    // Integer division plus one means the totals row always finds a slot. With 19 members there is
    // one page and the totals sit on row 19. With 20 members there are two pages, the second
    // holding only the totals on row 0. With no members there is one page with the totals alone.
    const size_t pages = members / kSheetRowsPerPage + 1;
    for (size_t p = 0; p < pages; ++p) {
        PrintPage page;
        page.texts.push_back(Text(1635, 915, 8085, 420, orgLine, kHeadingPoints, PageText::Align::Left));
        page.texts.push_back(Text(1635, 1500, 3200, 360, departmentLine, kBodyPoints, PageText::Align::Left));
        page.texts.push_back(Text(4900, 1400, 2800, 260, monthLine, 10.5, PageText::Align::Left));
        page.texts.push_back(Text(4900, 1660, 2800, 260, periodLine, 10.5, PageText::Align::Left));
        page.texts.push_back(
            Text(7770, 1500, 1950, 360, ShortDate(heading.printDate), kBodyPoints, PageText::Align::Left));
        for (size_t h = 0; h < kHeadings.size(); ++h) {
            // Each heading has the room up to the next one, the last up to
            // the frame.
            const double right = h + 1 < kHeadings.size() ? kHeadings[h + 1].x : 9720;
            // Each heading's width leaves a gap of 30 units before the next column.
            page.texts.push_back(Text(kHeadings[h].x, 2070, right - kHeadings[h].x - 30, 360,
                                      QString::fromUtf16(kHeadings[h].text), kBodyPoints,
                                      PageText::Align::Left));
        }
        AddRuling(page);
        int j = 0;
        // j stops at the first slot after the last member, which on the last page is where the
        // totals row goes.
        for (; j < kSheetRowsPerPage; ++j) {
            const size_t e = p * kSheetRowsPerPage + static_cast<size_t>(j);
            if (e >= members)
                break;
            const SummaryRow &row = summary.rows[e];
            AddRow(page, j, NormalizeSpaces(row.name), row.totals);
        }
        // Only the last page carries the totals.
        if (p + 1 == pages)
            AddTotalsRow(page, j, summary.totals);
        page.texts.push_back(Text(6015, 13410, 3700, 360, QStringLiteral("执行主管签字："), kBodyPoints,
                                  PageText::Align::Left));
        // Pages are numbered from 1 and show the total page count.
        page.texts.push_back(
            Text(1200, 14100, 8520, 360, QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(pages), 10.5));
        // A signed sheet names the journal's state it shows.
        if (!heading.journalMark.isEmpty())
            page.texts.push_back(Text(1200, 14460, 8520, 300, heading.journalMark, 9));
        document.pages.push_back(std::move(page));
    }
    return document;
}

} // namespace kq
