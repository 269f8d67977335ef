/*
 * Checks month summaries where a given day limits the count, Februaries of leap and common years,
 * and a month with no working day yet. Also checks two rate texts, RateText for the screen and
 * SheetRateText for paper, both rounded half up to one decimal on the exact ratio.
 * BuildSummarySheet is checked for its pages of twenty member rows, the heading repeated on each
 * page, cell positions, and where the department totals row lands. Last come ChooseExport and
 * SuggestedExportName for the export form and name, and SummaryCsv for its byte layout and its
 * guard against texts a spreadsheet would run as formulas.
 */
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/summary/Summary.h"
#include "core/summary/SummaryBrowser.h"
#include "core/summary/SummaryCsv.h"
#include "core/summary/SummarySheet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace kq;

namespace {
// Month 3 of 2024 with cutoff 31 is the calendar March: Friday 1 to Sunday
// 31, 21 working days with Saturday and Sunday at rest.
constexpr AttendanceMonth kMarch{3, 2024};

// Member n has staff number 1000 + n and a two-digit name such as 员工05. A member without totals
// gets record number 0; the others get n + 1.
SummaryRow Member(int n, std::optional<MonthTotals> totals)
{
    SummaryRow row;
    row.staffNumber = QString::number(1000 + n);
    row.name = QStringLiteral("员工%1").arg(n, 2, 10, QLatin1Char('0'));
    row.recordNo = totals ? n + 1 : 0;
    row.department = QStringLiteral("办公室");
    row.totals = totals;
    return row;
}

// The texts of a page keyed by their top, for the rows of the table.
std::map<double, std::vector<PageText>> ByTop(const PrintPage &page)
{
    // Rows are matched by exact equality of y, so every cell of one table row must share one top.
    // Within a row the cells keep the order of page.texts, which the checks index from the name at
    // 0 to the rate at 6.
    std::map<double, std::vector<PageText>> rows;
    for (const PageText &t : page.texts)
        rows[t.y].push_back(t);
    return rows;
}

bool HasText(const PrintPage &page, const QString &text)
{
    for (const PageText &t : page.texts) {
        if (t.text == text)
            return true;
    }
    return false;
}
} // namespace

TEST(SummaryMonth, EdgeCasesOfTheWorkingDayBase)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    // This day falls after March, so every day of the month counts.
    const QDate ended(2024, 4, 2);

    // Perfect attendance: vacancy 0 and a rate of 100%.
    AttendanceRecord perfect;
    // Only working days get 85. The 21 of them make 84 normal and nothing vacant.
    for (int p = 1; p <= 31; ++p) {
        const int weekday = WeekdayOf(QDate(2024, 3, p));
        if (weekday != 0 && weekday != 6)
            perfect.SetStatusWord(p, 3, 85);
    }
    const MonthTotals full = SummariseMonth(perfect, kMarch, 31, RestDayRule(600), remarks, ended);
    EXPECT_EQ(full, (MonthTotals{84, 0, 0, 0, 0}));
    EXPECT_EQ(RateText(full), QStringLiteral("100%"));
    EXPECT_EQ(SheetRateText(full), QStringLiteral("100%"));

    // "@@" on a rest day (Saturday 2 March) without punches: four on time,
    // four places taken from the vacancies.
    AttendanceRecord restDay = perfect;
    // Saturday 2 March has no status word, and @@ there counts four on time. A rest day's base is
    // zero, so vacancy becomes -4 while normal rises to 88.
    restDay.SetRemarkPointer(2, 3, *remarks.Append(QStringLiteral("@@加班")));
    EXPECT_EQ(SummariseMonth(restDay, kMarch, 31, RestDayRule(600), remarks, ended),
              (MonthTotals{88, 0, 0, -4, 0}));

    // A remark that does not begin with a correction changes nothing.
    AttendanceRecord plain = perfect;
    // @@ that follows other text is not read as a correction.
    plain.SetRemarkPointer(2, 3, *remarks.Append(QStringLiteral("加班@@")));
    EXPECT_EQ(SummariseMonth(plain, kMarch, 31, RestDayRule(600), remarks, ended), full);
}

TEST(SummaryMonth, FebruaryOfALeapYearSumsTwentyNineDays)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    struct Case
    {
        int year;
        int positions;
    };
    // 2000 is a leap year because it divides by 400; 2100 is not, being a century year that does
    // not. Positions past the month's length are written but not counted.
    for (const Case c : {Case{2024, 29}, Case{2023, 28}, Case{2000, 29}, Case{2100, 28}}) {
        AttendanceRecord record;
        for (int p = 1; p <= 31; ++p)
            record.SetStatusWord(p, 2, 85); // punches on every day, rest days too
        const MonthTotals t = SummariseMonth(record, AttendanceMonth{2, c.year}, 31, RestDayRule(600),
                                             remarks, QDate(c.year, 12, 31));
        // Every counted day, working or rest, gives four normal, so normal is four times the days
        // in the month.
        EXPECT_EQ(t.normal, 4.0 * c.positions) << c.year;
        // Rest-day punches take from the vacancies: normal + vacancy is the
        // base of the working days only.
        int working = 0;
        for (int d = 1; d <= c.positions; ++d) {
            const int weekday = WeekdayOf(QDate(c.year, 2, d));
            working += weekday != 0 && weekday != 6;
        }
        EXPECT_EQ(t.normal + t.vacancy, 4.0 * working) << c.year;
    }
}

TEST(SummaryMonth, CurrentMonthIsCountedUpToToday)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    // Only the 4th and the 20th have punches; the day passed to SummariseMonth is the last one
    // counted.
    AttendanceRecord record;
    record.SetStatusWord(4, 3, 85);  // Monday 4 March
    record.SetStatusWord(20, 3, 85); // Wednesday 20 March: after today
    struct Case
    {
        const char *what;
        QDate today;
        MonthTotals want;
    };
    // Working days up to the 10th are the 1st and the 4th to the 8th: six days, 24 places, so 4
    // normal and 20 vacant. On the 7th five days give 20 places: 4 and 16. After the month all 21
    // days count, 84 places, so the two punched days give 8 normal and 76 vacant. An invalid QDate
    // counts the same way.
    const Case cases[] = {
        // Working days 1 and 4 to 8: six, one of them perfect.
        {"on Sunday the 10th", QDate(2024, 3, 10), {4, 0, 0, 20, 0}},
        {"on Friday the 8th, the day itself counts", QDate(2024, 3, 8), {4, 0, 0, 20, 0}},
        {"on Thursday the 7th", QDate(2024, 3, 7), {4, 0, 0, 16, 0}},
        {"on the first day", QDate(2024, 3, 1), {0, 0, 0, 4, 0}},
        // The month has ended: every day counts, as before.
        {"after the month", QDate(2024, 4, 1), {8, 0, 0, 76, 0}},
        {"without a day", QDate(), {8, 0, 0, 76, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SummariseMonth(record, kMarch, 31, RestDayRule(600), remarks, c.today), c.want) << c.what;
}

TEST(SummaryMonth, ZeroDenominatorShowsZeroOnScreenAndZeroPercentOnPaper)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    // June 2024 begins on a Saturday: on its first day no working day has
    // come yet.
    const MonthTotals t = SummariseMonth(AttendanceRecord(), AttendanceMonth{6, 2024}, 31, RestDayRule(600),
                                         remarks, QDate(2024, 6, 1));
    // No working day has come yet, so every total is zero and the rate is undefined: the screen
    // shows 0 and paper shows 0%.
    EXPECT_EQ(t, MonthTotals{});
    EXPECT_FALSE(AttendanceRate(t).has_value());
    EXPECT_EQ(RateText(t), QStringLiteral("0"));
    EXPECT_EQ(SheetRateText(t), QStringLiteral("0%"));
    // Rest-day punches alone: the denominator is negative.
    EXPECT_EQ(RateText(MonthTotals{4, 0, 0, -4, 0}), QStringLiteral("0"));
    EXPECT_EQ(SheetRateText(MonthTotals{4, 0, 0, -4, 0}), QStringLiteral("0%"));
    EXPECT_EQ(SheetRateText(MonthTotals{7, 0, 0, 1, 0}), QStringLiteral("87.5%"));
}

TEST(SummaryRate, OneDecimalRoundedHalfUpOnTheExactRatio)
{
    struct Case
    {
        MonthTotals totals;
        const char *screen; // the window and kqctl's text and CSV
        const char *paper;
    };
    // In every case here the rate equals (normal + late + absence) / (normal + late + vacancy + 2
    // × absence) × 100; for example 80 normal and 2 late over 2 vacancies give 82 / 84. Rounding
    // uses the exact ratio: 1999 / 2000 is 99.95 and rounds up to 100%, and 1 / 400 is 0.25 and
    // gives 0.3%.
    const Case cases[] = {
        {{45, 0, 0, 1, 0}, "97.8%", "97.8%"},   // 97.826...
        {{84, 0, 0, 0, 0}, "100%", "100%"},     // ".0" is dropped
        {{2, 0, 0, 2, 0}, "50%", "50%"},        // 50
        {{7, 0, 0, 1, 0}, "87.5%", "87.5%"},    // already one decimal
        {{2, 0, 0, 1, 0}, "66.7%", "66.7%"},    // 66.66... up
        {{1, 0, 0, 2, 0}, "33.3%", "33.3%"},    // 33.33... down
        {{1, 0, 0, 399, 0}, "0.3%", "0.3%"},    // 0.25 exactly: half up
        {{1999, 0, 0, 1, 0}, "100%", "100%"},   // 99.95 exactly: up to 100
        {{1998, 0, 0, 2, 0}, "99.9%", "99.9%"}, // 99.9
        {{1, 0, 0, 1999, 0}, "0.1%", "0.1%"},   // 0.05 exactly
        {{0, 0, 0, 84, 0}, "0%", "0%"},         // a rate of nothing
        {{80, 2, 0, 2, 0}, "97.6%", "97.6%"},   // late counts in the numerator
        {{84, 0, 0, 0, 2}, "97.7%", "97.7%"},   // 86 / 88
        {{8, 0, 0, -4, 0}, "200%", "200%"},     // rest-day punches raise it past 100
        {{}, "0", "0%"},                        // undefined: the described texts
        {{4, 0, 0, -4, 0}, "0", "0%"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RateText(c.totals), QString::fromLatin1(c.screen)) << c.screen;
        EXPECT_EQ(SheetRateText(c.totals), QString::fromLatin1(c.paper)) << c.paper;
        // ShownRate has a value exactly when AttendanceRate does.
        EXPECT_EQ(ShownRate(c.totals).has_value(), AttendanceRate(c.totals).has_value()) << c.screen;
    }
}

TEST(SummarySheet, FortyFiveMembersGivePagesOfTwentyTwentyAndFive)
{
    DepartmentSummary summary;
    summary.department = QStringLiteral("办公室");
    // Member 44 has no totals and prints its name alone. Every other member has normal n, late 1
    // and vacancy 3.
    for (int n = 1; n <= 45; ++n) {
        const std::optional<MonthTotals> totals =
            n == 44 ? std::nullopt : std::optional<MonthTotals>(MonthTotals{double(n), 1, 0, 3, 0});
        summary.rows.push_back(Member(n, totals));
    }
    // The heading carries the unit name and user number, a date printed as 2024-4-3, the month
    // with its cutoff, and a text repeated unchanged on each page.
    const SheetHeading heading{QStringLiteral("示范单位"),
                               QStringLiteral("0042"),
                               QDate(2024, 4, 3),
                               kMarch,
                               31,
                               QStringLiteral("更改日志 第 7 条 3f0c9a1e")};
    const PrintDocument sheet = BuildSummarySheet(summary, heading);
    ASSERT_EQ(sheet.pages.size(), 3u);
    EXPECT_EQ(sheet.width, kSheetWidth);
    EXPECT_EQ(sheet.height, kSheetHeight);

    // These are the tops of the twenty table rows; the totals row takes the row after the last
    // member.
    const double rowTops[] = {2595, 3105, 3615, 4140, 4650, 5160,  5685,  6195,  6705,  7230,
                              7740, 8250, 8775, 9285, 9795, 10320, 10830, 11340, 11865, 12390};
    const int expectedRows[] = {20, 20, 5};
    for (size_t p = 0; p < 3; ++p) {
        const PrintPage &page = sheet.pages[p];
        // Every page carries the whole heading, rebuilt each time.
        EXPECT_TRUE(HasText(page, QStringLiteral("示范单位 (User No: 0042)"))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("部门：办公室"))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("2024-4-3"))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("考勤月份：2024年3月"))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("执行主管签字："))) << p;
        for (const char16_t *h :
             {u"人员姓名", u"正常", u"迟到", u"早退", u"空缺", u"缺勤", u"出勤率", u"系数"})
            EXPECT_TRUE(HasText(page, QString::fromUtf16(h))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("2024-3-1 至 2024-3-31"))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("第 %1 页 共 3 页").arg(p + 1))) << p;
        EXPECT_TRUE(HasText(page, QStringLiteral("更改日志 第 7 条 3f0c9a1e"))) << p;
        // The ruling, and on the last page the rule above the totals.
        EXPECT_EQ(page.lines.size(), p == 2 ? 9u : 8u);

        const auto rows = ByTop(page);
        int filled = 0;
        // On the last page n reaches 46 at j = 5, which is the totals row. It is counted, and the
        // loop stops there.
        for (int j = 0; j < 20; ++j) {
            const auto it = rows.find(rowTops[j]);
            if (it == rows.end())
                continue;
            ++filled;
            const int n = static_cast<int>(p) * 20 + j + 1;
            const std::vector<PageText> &cells = it->second;
            if (n == 46)
                break; // the totals row, below
            ASSERT_FALSE(cells.empty());
            EXPECT_EQ(cells[0].text, QStringLiteral("员工%1").arg(n, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(cells[0].x, 1410);
            if (n == 44) {
                EXPECT_EQ(cells.size(), 1u) << "a member without a record prints the name alone";
                continue;
            }
            // The seven cells are the name, the five counts and the rate. cells[6] sits at x 7830
            // and is shaded.
            ASSERT_EQ(cells.size(), 7u) << n;
            EXPECT_EQ(cells[1].text, QString::number(n));
            EXPECT_EQ(cells[2].text, QStringLiteral("1"));
            EXPECT_EQ(cells[4].text, QStringLiteral("3"));
            EXPECT_EQ(cells[6].text, SheetRateText(MonthTotals{double(n), 1, 0, 3, 0}));
            EXPECT_EQ(cells[6].x, 7830);
            EXPECT_TRUE(cells[6].shaded);
            // Nothing is printed under 系数.
            for (const PageText &cell : cells)
                EXPECT_LT(cell.x + cell.width, 8955);
        }
        // Pages 1 and 2 fill all twenty rows; page 3 holds five members and the totals row, six in
        // all.
        EXPECT_EQ(filled, expectedRows[p] + (p == 2 ? 1 : 0)) << "page " << p;
    }
    // On page 3, rowTops[4] holds member 45, rowTops[5] the totals, and rowTops[6] nothing.
    EXPECT_EQ(ByTop(sheet.pages[2]).count(rowTops[4]), 1u);
    EXPECT_EQ(ByTop(sheet.pages[2]).count(rowTops[6]), 0u);
    // The department's totals follow the last member, in bold.
    const std::vector<PageText> totals = ByTop(sheet.pages[2]).at(rowTops[5]);
    ASSERT_EQ(totals.size(), 7u);
    EXPECT_EQ(totals[0].text, QStringLiteral("部门月计"));
    EXPECT_EQ(totals[1].text, NumberText(summary.totals.normal));
    EXPECT_EQ(totals[4].text, NumberText(summary.totals.vacancy));
    EXPECT_EQ(totals[6].text, SheetRateText(summary.totals));
    for (const PageText &t : totals)
        EXPECT_TRUE(t.bold) << t.text.toStdString();
    for (size_t p = 0; p < 2; ++p)
        EXPECT_FALSE(HasText(sheet.pages[p], QStringLiteral("部门月计"))) << p;
    EXPECT_EQ(sheet.title, QStringLiteral("考勤汇总 办公室 2024年3月"));
}

TEST(SummarySheet, TheTotalsTakeAPageOfTheirOwnAfterAFullLastPage)
{
    struct Case
    {
        int members;
        size_t pages;
        double totalsTop;
    };
    // A full last page pushes the totals row to a new page. With 19 members the totals take the
    // twentieth row at 12390. With 20 they move to page 2 at the first row, 2595. With 41, page 3
    // holds one member and the totals in its second row, 3105. With no members a single page holds
    // the totals in the first row.
    const Case cases[] = {{0, 1, 2595},  {1, 1, 3105},  {19, 1, 12390},
                          {20, 2, 2595}, {40, 3, 2595}, {41, 3, 3105}};
    for (const Case &c : cases) {
        DepartmentSummary summary;
        summary.department = QStringLiteral("车间");
        for (int n = 1; n <= c.members; ++n) {
            summary.rows.push_back(Member(n, MonthTotals{84, 0, 0, 0, 0}));
            summary.totals += MonthTotals{84, 0, 0, 0, 0};
        }
        const PrintDocument sheet =
            BuildSummarySheet(summary, SheetHeading{{}, {}, QDate(2024, 4, 3), kMarch, 31, {}});
        ASSERT_EQ(sheet.pages.size(), c.pages) << c.members;
        int totalsRows = 0;
        for (size_t p = 0; p < sheet.pages.size(); ++p) {
            // Every page's footer names its own number and the total page count.
            EXPECT_TRUE(HasText(sheet.pages[p], QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(c.pages)));
            for (const PageText &t : sheet.pages[p].texts) {
                if (t.text != QStringLiteral("部门月计"))
                    continue;
                ++totalsRows;
                EXPECT_EQ(p + 1, c.pages) << c.members;
                EXPECT_EQ(t.y, c.totalsTop) << c.members;
            }
        }
        EXPECT_EQ(totalsRows, 1) << c.members;
    }
}

TEST(SummarySheet, DepartmentWithoutMembersPrintsOneEmptyTable)
{
    DepartmentSummary empty;
    // The department name is printed with its blanks removed.
    empty.department = QStringLiteral(" 仓 库 ");
    const PrintDocument sheet =
        BuildSummarySheet(empty, SheetHeading{{}, {}, QDate(2024, 3, 9), kMarch, 31, {}});
    ASSERT_EQ(sheet.pages.size(), 1u);
    EXPECT_TRUE(HasText(sheet.pages[0], QStringLiteral("部门：仓库")));
    // The heading, the signature and the totals row, whose rate is undefined.
    for (const PageText &t : sheet.pages[0].texts) {
        // Inside this band of the table every text sits at the first row's top, where the totals
        // row is.
        if (t.y >= 2595 && t.y <= 13080) {
            EXPECT_EQ(t.y, 2595) << t.text.toStdString();
        }
    }
    EXPECT_TRUE(HasText(sheet.pages[0], QStringLiteral("部门月计")));
    EXPECT_TRUE(HasText(sheet.pages[0], QStringLiteral("0%")));
}

TEST(SummaryExportChoice, FormFollowsTheNameThenTheFilter)
{
    struct Case
    {
        const char *name;
        const char *filter;
        const char *path;
        bool csv;
    };
    // An extension already in the name decides the form whatever the filter says, compared without
    // case. Without one, the filter's extension is added, and an empty filter gives .xlsx.
    const Case cases[] = {
        {"/t/a.xlsx", "CSV 文件 (*.csv)", "/t/a.xlsx", false},
        {"/t/a.CSV", "Excel 工作簿 (*.xlsx)", "/t/a.CSV", true},
        {"/t/a", "CSV 文件 (*.csv)", "/t/a.csv", true},
        {"/t/a", "Excel 工作簿 (*.xlsx)", "/t/a.xlsx", false},
        {"/t/a", "", "/t/a.xlsx", false},
    };
    for (const Case &c : cases) {
        const ExportChoice choice = ChooseExport(QString::fromUtf8(c.name), QString::fromUtf8(c.filter));
        EXPECT_EQ(choice.path, QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(choice.csv, c.csv) << c.name;
    }
    // A slash in the department becomes an underscore, and ".." is replaced by 部门.
    EXPECT_EQ(SuggestedExportName(QStringLiteral("生产/一车间"), kMarch),
              QStringLiteral("生产_一车间_2024年3月汇总.xlsx"));
    EXPECT_EQ(SuggestedExportName(QStringLiteral(".."), kMarch), QStringLiteral("部门_2024年3月汇总.xlsx"));
}

TEST(SummaryCsv, MembersAndTotalsRowPerDepartment)
{
    DepartmentSummary office;
    office.department = QStringLiteral("办公室");
    office.rows.push_back(Member(1, MonthTotals{84, 0, 0, 0, 0}));
    office.rows.push_back(Member(2, std::nullopt));
    office.rows[1].name = QStringLiteral("王, 五  ");
    office.totals = MonthTotals{84, 0, 0, 0, 0};
    // The CSV starts with the UTF-8 byte order mark and ends each line with CR LF. A member
    // without totals gets empty count columns. The name loses its trailing blanks and is quoted
    // because of its comma. The totals row has an empty staff number.
    const QByteArray csv = SummaryCsv({office});
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF") +
                       QStringLiteral("职工工号,名称,部门,正常,迟到,早退,空缺,缺勤,全勤率\r\n"
                                      "1001,员工01,办公室,84,0,0,0,0,100%\r\n"
                                      "1002,\"王, 五\",办公室,,,,,,\r\n"
                                      ",部门月计,办公室,84,0,0,0,0,100%\r\n")
                           .toUtf8());
}

// A spreadsheet must not run what a member's name or a department holds,
// while a count below zero stays the number it is.
TEST(SummaryCsv, TextsThatLookLikeFormulasStayTexts)
{
    DepartmentSummary office;
    office.department = QStringLiteral("@部门");
    office.rows.push_back(Member(1, MonthTotals{84, 4, 0, -4, 0}));
    office.rows[0].staffNumber = QStringLiteral("-1001");
    office.rows[0].name = QStringLiteral("=HYPERLINK(\"x\")");
    office.rows[0].department = office.department;
    office.totals = MonthTotals{84, 4, 0, -4, 0};
    // mid(3) drops the byte order mark before the text is split into lines.
    const QStringList lines = QString::fromUtf8(SummaryCsv({office}).mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    // Texts starting with -, = or @ get a leading apostrophe, placed inside the quotes when the
    // field is quoted, and quotes inside a field are doubled. The count -4 stays a plain number.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("'-1001,\"'=HYPERLINK(\"\"x\"\")\",'@部门,84,4,0,-4,0,")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral(",部门月计,'@部门,84,4,0,-4,0,")))
        << lines[2].toStdString();
}
