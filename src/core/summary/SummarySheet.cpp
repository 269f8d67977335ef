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
    const double left = 1200, right = 9720, top = 1890, bottom = 13080;
    page.lines.push_back({left, top, right, top});
    page.lines.push_back({left, bottom, right, bottom});
    page.lines.push_back({left, top, left, bottom});
    page.lines.push_back({right, top, right, bottom});
    page.lines.push_back({left, 2490, right, 2490});
    for (double x : {2835.0, 3840.0, 7785.0})
        page.lines.push_back({x, top, x, bottom});
}

void AddRow(PrintPage &page, int j, const SummaryRow &row)
{
    const double y = kRowTops[static_cast<size_t>(j)];
    page.texts.push_back(Text(1410, y, 1245, 405, NormalizeSpaces(row.name), kBodyPoints));
    if (!row.totals)
        return; // no attendance record to count: the name alone
    const MonthTotals &t = *row.totals;
    const double counts[] = {t.normal, t.late, t.early, t.vacancy, t.absence};
    for (size_t c = 0; c < kCountLefts.size(); ++c)
        page.texts.push_back(Text(kCountLefts[c], y, 800, 400, NumberText(counts[c]), kBodyPoints));
    // The rate's box takes the whole column up to the empty 系数 heading:
    // rates such as 94.4444444444444% are long.
    PageText rate = Text(7830, y, 1110, 400, SheetRateText(row.totals), kBodyPoints, PageText::Align::Left);
    rate.shaded = true;
    page.texts.push_back(rate);
}
} // namespace

QString SheetRateText(const std::optional<MonthTotals> &totals)
{
    const std::optional<double> rate = totals ? AttendanceRate(*totals) : std::nullopt;
    return (rate ? NumberText(*rate) : QStringLiteral("0")) + u'%';
}

PrintDocument BuildSummarySheet(const DepartmentSummary &summary, const SheetHeading &heading)
{
    PrintDocument document;
    document.title = QStringLiteral("汇总打印");
    document.width = kSheetWidth;
    document.height = kSheetHeight;

    const QString orgLine = heading.orgName + QStringLiteral(" (User No: ") + heading.userSerial + u')';
    const QString departmentLine = QStringLiteral("部门：") + StripSpaces(summary.department);
    const QString monthLine =
        QStringLiteral("考勤月份：%1年%2月").arg(heading.month.year).arg(heading.month.index);
    const QString periodLine = QStringLiteral("%1 至 %2")
                                   .arg(ShortDate(MonthStart(heading.month, heading.cutoff)),
                                        ShortDate(MonthEnd(heading.month, heading.cutoff)));

    const size_t members = summary.rows.size();
    const size_t pages = members == 0 ? 1 : (members + kSheetRowsPerPage - 1) / kSheetRowsPerPage;
    for (size_t p = 0; p < pages; ++p) {
        PrintPage page;
        page.texts.push_back(Text(1635, 915, 8085, 420, orgLine, kHeadingPoints, PageText::Align::Left));
        page.texts.push_back(Text(1635, 1500, 3200, 360, departmentLine, kBodyPoints, PageText::Align::Left));
        page.texts.push_back(Text(4900, 1400, 2800, 260, monthLine, 10.5, PageText::Align::Left));
        page.texts.push_back(Text(4900, 1660, 2800, 260, periodLine, 10.5, PageText::Align::Left));
        page.texts.push_back(
            Text(7770, 1500, 1950, 360, ShortDate(heading.printDate), kBodyPoints, PageText::Align::Left));
        for (const Heading &h : kHeadings)
            page.texts.push_back(
                Text(h.x, 2070, 1100, 360, QString::fromUtf16(h.text), kBodyPoints, PageText::Align::Left));
        AddRuling(page);
        for (int j = 0; j < kSheetRowsPerPage; ++j) {
            const size_t e = p * kSheetRowsPerPage + static_cast<size_t>(j);
            if (e >= members)
                break;
            AddRow(page, j, summary.rows[e]);
        }
        page.texts.push_back(Text(6015, 13410, 3700, 360, QStringLiteral("执行主管签字："), kBodyPoints,
                                  PageText::Align::Left));
        document.pages.push_back(std::move(page));
    }
    return document;
}

} // namespace kq
