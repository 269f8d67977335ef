// The daily detail: a day's marks, and the printed sheet's pages.
#include "core/records/Text.h"
#include "core/summary/Detail.h"
#include "core/summary/DetailSheet.h"

#include <gtest/gtest.h>

using namespace kq;

namespace {
// Builds a day on 4 March 2024 with the listed status flags set to 1 and every other field left as
// a default day has it.
AttendanceDay Day(std::initializer_list<int> flags, bool restDay = false)
{
    AttendanceDay day;
    day.date = QDate(2024, 3, 4);
    day.restDay = restDay;
    for (const int f : flags)
        day.status.flags[static_cast<size_t>(f)] = 1;
    return day;
}
} // namespace

TEST(DetailMarks, EachHalfShowsItsWorstMark)
{
    AttendanceDay future = Day({1, 3, 5, 7});
    future.future = true;
    AttendanceDay underWay = Day({1});
    underWay.underWay = true;
    AttendanceDay corrected = Day({3, 5, 7}); // the morning's arrival missing
    corrected.correction = Correction::Morning;
    AttendanceDay holiday = Day({}, true);
    holiday.holiday = HolidayEntry{holiday.date, HolidayKind::Off, QStringLiteral("清明节")};
    AttendanceDay makeUp = Day({1, 3, 5, 7});
    makeUp.holiday = HolidayEntry{makeUp.date, HolidayKind::Work, QString()};

    // Each half shows one mark, and the worse one wins. A late arrival and an early leaving in the
    // morning, flags 2 and 4, show only 迟, and an absence shows × even beside punches. A rest day
    // or holiday without punches collapses to a single mark, and a future or under-way day to "·".
    const struct
    {
        const char *what;
        AttendanceDay day;
        const char16_t *marks;
        bool corrected;
    } cases[] = {
        {"four on time", Day({1, 3, 5, 7}), u"√√", false},
        {"late in, afternoon out missing", Day({2, 3, 5}), u"迟缺", false},
        {"morning absent, afternoon early", Day({9, 5, 8}), u"×早", false},
        {"late and early the same half", Day({2, 4, 5, 7}), u"迟√", false},
        {"absent beside punches", Day({1, 3, 9, 10}), u"××", false},
        {"no punch on a working day", Day({}), u"缺缺", false},
        {"rest day without punches", Day({}, true), u"休", false},
        {"holiday without punches", holiday, u"节", false},
        {"a morning worked on a rest day", Day({1, 3}, true), u"√休", false},
        {"one punch on a rest day", Day({7}, true), u"休√", false},
        {"a make-up working day", makeUp, u"√√", false},
        {"after today", future, u"·", false},
        {"today under way", underWay, u"·", false},
        {"corrected by a remark", corrected, u"√√", true},
    };
    for (const auto &c : cases) {
        const DetailCell cell = DetailCellOf(c.day);
        EXPECT_EQ(cell.marks, QString::fromUtf16(c.marks)) << c.what;
        EXPECT_EQ(cell.corrected, c.corrected) << c.what;
    }
    // A corrected cell prints its marks with an asterisk after them.
    EXPECT_EQ(MarkText(DetailCellOf(corrected)), QStringLiteral("√√*"));
}

namespace {
// Builds 31 days of March 2024, with the weekday counted from Sunday as 0 (Qt's 7 % 7) and
// weekends marked as rest. Member m has number 1000 + m and name 职工m, the mark 迟缺 in every cell,
// corrected for every fifth member, and totals that are added to the department's. Every remark
// belongs to 职工1, dated through 1 to 31 March in turn.
DepartmentDetail Department(int members, int remarks)
{
    DepartmentDetail detail;
    detail.department = QStringLiteral("办公室");
    detail.month = {3, 2024};
    for (int i = 0; i < 31; ++i) {
        const QDate date(2024, 3, 1 + i);
        detail.days.push_back({date, date.dayOfWeek() % 7, date.dayOfWeek() >= 6, false});
    }
    for (int m = 1; m <= members; ++m) {
        DetailRow row;
        row.staffNumber = QString::number(1000 + m);
        row.name = QStringLiteral("职工%1").arg(m);
        row.cells.assign(31, DetailCell{QStringLiteral("迟缺"), m % 5 == 0});
        row.totals = MonthTotals{80, 2, 1, 1, 0};
        detail.totals += *row.totals;
        detail.rows.push_back(row);
    }
    for (int r = 0; r < remarks; ++r)
        detail.remarks.push_back({QStringLiteral("1001"), QStringLiteral("职工1"), QDate(2024, 3, 1 + r % 31),
                                  QStringLiteral("@上 备注%1").arg(r)});
    return detail;
}

// Collects a page's strings so the test can look for them by value.
QStringList TextsOf(const PrintPage &page)
{
    QStringList texts;
    for (const PageText &t : page.texts)
        texts.append(t.text);
    return texts;
}
} // namespace

// Every page: the heading, the legend, the line to sign and its number;
// the members 28 a page, the totals after the last, the remarks after them
// and on pages of their own when they do not fit.
TEST(DetailSheet, PagesHoldTheMembersThenTheTotalsThenTheRemarks)
{
    const SheetHeading heading{QStringLiteral("示范单位"),
                               QStringLiteral("0042"),
                               QDate(2024, 4, 2),
                               {3, 2024},
                               31,
                               QStringLiteral("更改日志 第 7 条 3f0c9a1e")};
    const struct
    {
        int members;
        int remarks;
        size_t pages;
    } cases[] = {{0, 0, 1}, {45, 0, 2}, {45, 3, 2}, {28, 0, 2}, {27, 0, 1}, {45, 60, 4}, {10, 120, 5}};
    for (const auto &c : cases) {
        const PrintDocument document = BuildDetailSheet(Department(c.members, c.remarks), heading);
        const std::string what =
            std::to_string(c.members) + " members, " + std::to_string(c.remarks) + " remarks";
        EXPECT_TRUE(document.landscape);
        EXPECT_GT(document.width, document.height);
        ASSERT_EQ(document.pages.size(), c.pages) << what;
        int members = 0;
        int remarks = 0;
        for (size_t p = 0; p < document.pages.size(); ++p) {
            const QStringList texts = TextsOf(document.pages[p]);
            EXPECT_TRUE(texts.contains(QStringLiteral("示范单位 考勤明细表"))) << what;
            EXPECT_TRUE(texts.contains(QStringLiteral("部门：办公室"))) << what;
            EXPECT_TRUE(texts.contains(QStringLiteral("考勤月份：2024年3月（2024-3-1 至 2024-3-31）")))
                << what;
            EXPECT_TRUE(texts.contains(QStringLiteral("执行主管签字："))) << what;
            EXPECT_TRUE(texts.contains(QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(c.pages))) << what;
            EXPECT_TRUE(texts.contains(QStringLiteral("更改日志 第 7 条 3f0c9a1e"))) << what;
            EXPECT_EQ(texts.filter(QStringLiteral("说明：√ 正常")).size(), 1) << what;
            // The totals appear only on page members / 28: 45 / 28 = 1 puts them on the second
            // page, and 0 members puts them on the first.
            EXPECT_EQ(texts.contains(kDepartmentTotalsCaption), p == static_cast<size_t>(c.members / 28))
                << what;
            // Texts containing 职工 count as member rows once the remark lines, which name
            // 职工1（1001）, are taken away.
            members += static_cast<int>(texts.filter(QStringLiteral("职工")).size()) -
                       static_cast<int>(texts.filter(QStringLiteral("职工1（1001）")).size());
            remarks += static_cast<int>(texts.filter(QStringLiteral("职工1（1001）")).size());
            for (const PageText &t : document.pages[p].texts) {
                // Every text must lie within the page's width and height.
                EXPECT_GE(t.x, 0) << t.text.toStdString();
                EXPECT_LE(t.x + t.width, document.width) << t.text.toStdString();
                EXPECT_LE(t.y + t.height, document.height) << t.text.toStdString();
                if (t.text == QStringLiteral("迟缺")) {
                    EXPECT_GE(t.points, 7.5); // no mark set smaller than this
                }
            }
        }
        EXPECT_EQ(members, c.members) << what;
        EXPECT_EQ(remarks, c.remarks) << what;
    }
}

TEST(DetailSheet, AClosedMonthSaysSo)
{
    const SheetHeading heading{
        QStringLiteral("示范单位"), QStringLiteral("0042"), QDate(2024, 4, 2), {3, 2024}, 31, {}};
    DepartmentDetail detail = Department(3, 0);
    // Without a close, no page mentions 已关账.
    EXPECT_TRUE(
        TextsOf(BuildDetailSheet(detail, heading).pages[0]).filter(QStringLiteral("已关账")).isEmpty());
    // The closing date prints in short form, followed by only the first eight characters of the
    // string, 01234567.
    detail.closed = MonthClose{QDate(2024, 4, 1), QStringLiteral("0123456789abcdef")};
    EXPECT_TRUE(TextsOf(BuildDetailSheet(detail, heading).pages[0])
                    .contains(QStringLiteral("本月已月结 2024-4-1 01234567")));
}
