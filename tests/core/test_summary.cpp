/*
 * Checks how one day's status word, its correction and its rest-day flag become normal, late,
 * early, vacancy and absence counts. Also checks how the attendance rate and numbers are turned
 * into text. SummariseMonth is shown adding up a month's days, taking corrections from the remarks
 * file and reading another year's data as empty. Staff records read by ReadStaffRecords feed
 * DepartmentsOf and SummariseDepartment, whose rows carry each member's totals; the department
 * totals sum those rows, and names are taken whole from the attendance record where it keeps them.
 */
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/summary/Summary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

namespace {
// Takes the five counts in MonthTotals member order, so the tables below read normal, late, early,
// vacancy, absence.
MonthTotals Totals(double normal, double late, double early, double vacancy, double absence)
{
    return {normal, late, early, vacancy, absence};
}

// Compares count by count, so a failure names the count that differs and the case it came from.
void ExpectTotals(const MonthTotals &got, const MonthTotals &want, const std::string &what)
{
    EXPECT_EQ(got.normal, want.normal) << what;
    EXPECT_EQ(got.late, want.late) << what;
    EXPECT_EQ(got.early, want.early) << what;
    EXPECT_EQ(got.vacancy, want.vacancy) << what;
    EXPECT_EQ(got.absence, want.absence) << what;
}

// recordNo is the attendance record the staff row points to, narrowed to 16 bits. A value of 0
// leaves the member with nothing to sum.
StaffRecord Member(const QString &number, const QString &name, const QString &department, int recordNo)
{
    StaffRecord r;
    r.staffNumber = number;
    r.name = name;
    r.department = department;
    r.recordNo = static_cast<std::int16_t>(recordNo);
    return r;
}
} // namespace

TEST(Summary, CountsOneDay)
{
    struct Case
    {
        const char *what;
        std::int32_t word;
        Correction correction;
        bool rest;
        MonthTotals want;
    };
    // An empty working day shows vacancy 4, so each working day is worth four places. A rest day
    // is worth none, so its punches make vacancy negative: four on time give -4. 85 counts four on
    // time and 84 three plus one vacancy. 768 gives two absences and no vacancy, and a word with
    // only bit 10 set reads as empty. A half-day correction fills that half, so 86 with @上 gives
    // four normal instead of a late.
    const Case cases[] = {
        {"rest day without punches", 0, Correction::None, true, Totals(0, 0, 0, 0, 0)},
        {"rest day, four on time", 85, Correction::None, true, Totals(4, 0, 0, -4, 0)},
        {"working day without punches", 0, Correction::None, false, Totals(0, 0, 0, 4, 0)},
        {"perfect working day", 85, Correction::None, false, Totals(4, 0, 0, 0, 0)},
        {"morning arrival missing", 84, Correction::None, false, Totals(3, 0, 0, 1, 0)},
        {"morning arrival missing, @上", 84, Correction::Morning, false, Totals(4, 0, 0, 0, 0)},
        {"late morning, @上", 86, Correction::Morning, false, Totals(4, 0, 0, 0, 0)},
        {"afternoon absent, @下", 5 | 512, Correction::Afternoon, false, Totals(4, 0, 0, 0, 0)},
        {"both halves absent", 768, Correction::None, false, Totals(0, 0, 0, 0, 2)},
        {"on time and late in one half", 3, Correction::None, false, Totals(1, 1, 0, 2, 0)},
        {"early departures", 1 | 8 | 16 | 128, Correction::None, false, Totals(2, 0, 2, 0, 0)},
        {"@@ on a rest day", 0, Correction::WholeDay, true, Totals(4, 0, 0, -4, 0)},
        {"bits above 9 only", 1024, Correction::None, false, Totals(0, 0, 0, 4, 0)},
    };
    for (const Case &c : cases) {
        AttendanceDay day;
        day.status = DecodeDayStatus(c.word);
        day.correction = c.correction;
        day.restDay = c.rest;
        ExpectTotals(CountDay(day), c.want, c.what);
    }
}

TEST(Summary, CountingAStatusWordEqualsCountingItsFlags)
{
    // Every combination of the ten flags, with bits above them set or not,
    // under each correction, on working and rest days.
    for (std::uint32_t low = 0; low < 1024; ++low) {
        for (const std::uint32_t high : {0u, 0x400u, 0x80000C00u}) {
            const auto word = static_cast<std::int32_t>(low | high);
            // flags[0] keeps the whole word and flags[1] to flags[10] hold its bits 0 to 9.
            // CountWord on the raw word must agree with CountDay on the flags after
            // ApplyCorrection. The high patterns add bit 10, and then bits 10 and 11 with the sign
            // bit, so a negative word is covered too: 1024 × 3 × 4 × 2 = 24576 comparisons.
            DayFlags flags{};
            flags[0] = word;
            for (int k = 1; k <= 10; ++k)
                flags[static_cast<size_t>(k)] = (word >> (k - 1)) & 1;
            for (const Correction c :
                 {Correction::None, Correction::Morning, Correction::Afternoon, Correction::WholeDay}) {
                for (const bool rest : {false, true}) {
                    const std::string what = std::to_string(word) + " correction " +
                                             std::to_string(static_cast<int>(c)) + (rest ? " rest" : "");
                    ExpectTotals(CountWord(word, c, rest), CountDay(ApplyCorrection(flags, c), rest), what);
                }
            }
        }
    }
}

TEST(Summary, RateAndNumberForms)
{
    // With no counts the rate is undefined and the screen shows a bare 0. Rest-day punches alone
    // give a negative denominator and are undefined as well.
    EXPECT_FALSE(AttendanceRate(MonthTotals{}).has_value());
    EXPECT_EQ(RateText(MonthTotals{}), QStringLiteral("0"));
    EXPECT_FALSE(AttendanceRate(Totals(2, 0, 0, -4, 0)).has_value()); // rest-day punches only
    EXPECT_EQ(RateText(Totals(4, 0, 0, 0, 0)), QStringLiteral("100%"));
    // 87.5 keeps its one decimal, 2/3 rounds to 66.7, and 100 is printed without a decimal.
    EXPECT_EQ(RateText(Totals(7, 0, 0, 1, 0)), QStringLiteral("87.5%"));
    EXPECT_EQ(RateText(Totals(2, 0, 0, 1, 0)), QStringLiteral("66.7%"));
    EXPECT_DOUBLE_EQ(*AttendanceRate(Totals(2, 0, 0, 1, 0)), 200.0 / 3);
    // An absent half day counts once above and twice below.
    EXPECT_DOUBLE_EQ(*AttendanceRate(Totals(0, 0, 0, 2, 1)), 25.0);
    const struct
    {
        double value;
        const char *text;
    } numbers[] = {
        {12, "12"},      {-4, "-4"},        {50, "50"},           {87.5, "87.5"},
        {0, "0"},        {-0.0, "0"},       {-123456, "-123456"}, {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"}, {-2e16, "-2e+16"}, {0.5, "0.5"}};
    // NumberText gives the shortest plain form, turns -0 into 0, and switches to exponent form at
    // 1e15, while 999999999999999 stays whole.
    for (const auto &n : numbers)
        EXPECT_EQ(NumberText(n.value), QString::fromLatin1(n.text)) << n.text;
}

TEST(Summary, WorkedExampleOfAMonth)
{
    // Cutoff 31: month 6 of 2023 is the calendar June, 22 working days with
    // Saturday and Sunday at rest.
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    const AttendanceMonth june{6, 2023};
    AttendanceRecord record;
    int working = 0;
    // Weekends are skipped, and the tenth working day gets 768. The other 21 full days make 84
    // normal, and that one day adds 2 absences. The rate is (84 + 2) / (84 + 4) × 100, about 97.7.
    for (int p = 1; p <= 30; ++p) {
        const int weekday = WeekdayOf(QDate(2023, 6, p));
        if (weekday == 0 || weekday == 6)
            continue;
        record.SetStatusWord(p, 6, ++working == 10 ? 768 : 85);
    }
    ASSERT_EQ(working, 22);
    const MonthTotals t = SummariseMonth(record, june, 31, RestDayRule(600), remarks);
    ExpectTotals(t, Totals(84, 0, 0, 0, 2), "worked example");
    EXPECT_DOUBLE_EQ(*AttendanceRate(t), (84.0 + 2) / (84 + 0 + 4) * 100);

    // A correction read from the remarks file counts the vacant day in full.
    record.SetStatusWord(1, 6, 0); // Thursday 1 June, working
    // With day 1 emptied, its four places move from normal to vacancy: 80 normal and 4 vacant.
    ExpectTotals(SummariseMonth(record, june, 31, RestDayRule(600), remarks), Totals(80, 0, 0, 4, 2),
                 "vacant day");
    // The remark begins with @@, so pointing day 1 at it gives a whole-day correction, and the
    // four places count as normal again.
    record.SetRemarkPointer(1, 6, *remarks.Append(QStringLiteral("@@出差")));
    ExpectTotals(SummariseMonth(record, june, 31, RestDayRule(600), remarks), Totals(84, 0, 0, 0, 2),
                 "corrected day");

    // Data of another year is not counted: the month reads as empty.
    record.SetYear(6, 2022);
    // With the year stamped 2022 no status word counts: all 22 working days are vacant (88), and
    // the 768 day no longer gives absences.
    ExpectTotals(SummariseMonth(record, june, 31, RestDayRule(600), remarks), Totals(0, 0, 0, 88, 0),
                 "other year");
}

TEST(Summary, DepartmentsAndTheirTotals)
{
    test::TempDir dir;
    StaffFile staff(dir.path());
    AttendanceFile attendance(dir.path());
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(staff.Open().ok() && attendance.Open().ok() && remarks.Open().ok());
    const StaffRecord members[] = {
        Member(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"), 2),
        Member(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("车间"), 3),
        Member(QStringLiteral("1003"), QStringLiteral("王五"), QStringLiteral(" 办 公室"), 4),
        Member(QStringLiteral("***"), QStringLiteral("赵六"), QStringLiteral("办公室"), 5),
        Member(QStringLiteral("***"), QStringLiteral("钱七"), QStringLiteral("仓库"), 6),
        Member(QStringLiteral("1008"), QStringLiteral("孙八"), QStringLiteral("办公室"), 0),
    };
    // Staff slots 2 to 7 are written and the header is given 7. The members whose staff number is
    // *** are the deleted ones, and the last member points to attendance record 0.
    int n = 2;
    for (const StaffRecord &m : members)
        ASSERT_TRUE(staff.Write(n++, m).ok());
    ASSERT_TRUE(staff.WriteHeader(7).ok());
    const AttendanceMonth june{6, 2023};
    // Attendance records 2 to 5 get every day from 1 to 30. Record 3, the workshop member, gets 86
    // each day.
    for (int r = 2; r <= 5; ++r) {
        AttendanceRecord a;
        for (int p = 1; p <= 30; ++p)
            a.SetStatusWord(p, 6, r == 3 ? 86 : 85);
        ASSERT_TRUE(attendance.Write(r, a).ok());
    }

    const auto records = ReadStaffRecords(staff, staff.LastRecordNo());
    ASSERT_EQ(records.size(), 6u);
    // Departments come in first-seen order. " 办 公室" merges with 办公室, so its blanks are ignored,
    // and 仓库 is listed even though its only member is deleted.
    EXPECT_EQ(DepartmentsOf(records),
              QStringList({QStringLiteral("办公室"), QStringLiteral("车间"), QStringLiteral("仓库")}));

    // The office rows are 1001, 1003 and staff slot 7; slot 7's record number 0 gives it no
    // totals. The department totals sum only the rows that have totals.
    const DepartmentSummary office = SummariseDepartment(QStringLiteral("办公室"), records, 7, attendance,
                                                         remarks, june, 31, RestDayRule(600));
    ASSERT_EQ(office.rows.size(), 3u); // the deleted member is left out
    EXPECT_EQ(office.rows[0].staffNumber, QStringLiteral("1001"));
    EXPECT_EQ(office.rows[1].staffNumber, QStringLiteral("1003"));
    EXPECT_EQ(office.rows[2].staffRecordNo, 7);
    EXPECT_FALSE(office.rows[2].totals.has_value()); // RecordNo 0: nothing to sum
    ASSERT_TRUE(office.rows[0].totals.has_value());
    MonthTotals sum = *office.rows[0].totals;
    sum += *office.rows[1].totals;
    EXPECT_EQ(office.totals, sum);
    // 22 working days and 8 rest days, all with four punches on time.
    ExpectTotals(*office.rows[0].totals, Totals(120, 0, 0, -32, 0), "member");
    // Each member has 22 working and 8 rest days at four normal each: 120 normal and -32 vacancy.
    // Two members make 240 and -64, so the rate is 240 / 176 × 100, shown as 136.4%.
    EXPECT_DOUBLE_EQ(*AttendanceRate(office.totals), 240.0 / (240 - 64) * 100);
    EXPECT_EQ(RateText(office.totals), QStringLiteral("136.4%"));

    // A department whose only member is deleted has no rows and zero totals, so its rate text is
    // 0.
    const DepartmentSummary store = SummariseDepartment(QStringLiteral("仓库"), records, 7, attendance,
                                                        remarks, june, 31, RestDayRule(600));
    EXPECT_TRUE(store.rows.empty());
    EXPECT_EQ(RateText(store.totals), QStringLiteral("0"));

    // All departments in one pass give the same as one at a time.
    const auto all = SummariseDepartments(DepartmentsOf(records), records, 7, attendance, remarks, june, 31,
                                          RestDayRule(600));
    // SummariseDepartments keeps the order of the list it is given, so index 0 is the office and
    // index 2 the store.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].totals, office.totals);
    EXPECT_EQ(all[0].rows.size(), office.rows.size());
    EXPECT_TRUE(all[2].rows.empty());

    // 86 on all 30 days gives three normal and one late a day, 90 and 30. The rest days still take
    // 32 from vacancy.
    const DepartmentSummary workshop = SummariseDepartment(QStringLiteral("车间"), records, 7, attendance,
                                                           remarks, june, 31, RestDayRule(600));
    ASSERT_EQ(workshop.rows.size(), 1u);
    ExpectTotals(workshop.totals, Totals(90, 30, 0, -32, 0), "late every morning");
}

TEST(Summary, NamesMembersWholeWhereTheirAttendanceRecordKeepsTheName)
{
    test::TempDir dir;
    StaffFile staff(dir.path());
    AttendanceFile attendance(dir.path());
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(staff.Open().ok() && attendance.Open().ok() && remarks.Open().ok());
    ASSERT_TRUE(
        staff
            .Write(2, Member(QStringLiteral("1001"), QStringLiteral("欧阳明华"), QStringLiteral("办公室"), 2))
            .ok());
    ASSERT_TRUE(
        staff.Write(3, Member(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("办公室"), 3))
            .ok());
    ASSERT_TRUE(staff.WriteHeader(3).ok());
    AttendanceRecord whole;
    whole.SetWholeTexts(QStringLiteral("欧阳明华丽"), {});
    ASSERT_TRUE(attendance.Write(2, whole).ok());
    AttendanceRecord stale; // a name kept whole before the staff record changed elsewhere
    stale.SetWholeTexts(QStringLiteral("司马相如之后"), {});
    ASSERT_TRUE(attendance.Write(3, stale).ok());

    const auto records = ReadStaffRecords(staff, staff.LastRecordNo());
    const DepartmentSummary office =
        SummariseDepartment(QStringLiteral("办公室"), records, 3, attendance, remarks,
                            AttendanceMonth{6, 2023}, 31, RestDayRule(600));
    // Record 2's staff name 欧阳明华 is the 8-byte cut of the kept 欧阳明华丽, so that row shows the whole
    // name. 李四 is not a cut of the name kept in record 3, so that row shows the staff field with
    // its fill.
    ASSERT_EQ(office.rows.size(), 2u);
    EXPECT_EQ(office.rows[0].name, QStringLiteral("欧阳明华丽"));
    EXPECT_EQ(office.rows[1].name, QStringLiteral("李四    "));
}
