#include "core/processing/MonthView.h"
#include "core/processing/ProcessingDesk.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/register/ClosedMonths.h"
#include "core/register/Compaction.h"
#include "core/shell/Session.h"
#include "core/summary/Summary.h"
#include "support/Fakes.h"
#include "support/RegisterDamage.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kq;

namespace {

AttendanceDay DayOf(std::int32_t word, bool restDay)
{
    AttendanceDay day;
    day.word = word;
    day.restDay = restDay;
    day.status = DecodeDayStatus(word);
    return day;
}

} // namespace

TEST(ProcessingLook, ColoursOfTheStatusWord)
{
    struct Case
    {
        std::int32_t word;
        bool restDay;
        Rgb back;
        Rgb fore;
        const char *tooltip;
    };
    const Case cases[] = {
        {85, false, {0, 220, 0}, {255, 255, 255}, "正常"},                   // four punches on time
        {0, false, {0, 0, 200}, {255, 255, 255}, "全天空缺"},                // no punch at all
        {768, false, {60, 0, 60}, {255, 255, 255}, "上午缺勤/下午缺勤"},     // both halves absent
        {86, false, {50, 115, 50}, {255, 255, 255}, "上午迟到/"},            // late in the morning
        {85, true, {128, 220, 128}, {128, 250, 128}, "休息日（打卡 4 次）"}, // rest day: grey ORed in
        {0, true, {128, 128, 200}, {128, 250, 128}, "休息日"},               // 128 | 200 = 200
        {81, false, {0, 165, 50}, {255, 255, 255}, "上午下班空缺/"},         // one morning punch missing
        {153,
         true,
         {228, 138, 228},
         {128, 250, 128},
         "休息日（打卡 4 次）"}, // 100|128, |110-100|=10|128, 100|128
    };
    for (const Case &c : cases) {
        const DayCellLook look = LookOfDay(DayOf(c.word, c.restDay));
        EXPECT_TRUE(look.coloured) << c.word;
        EXPECT_EQ(look.back, c.back) << c.word << " rest " << c.restDay;
        EXPECT_EQ(look.fore, c.fore) << c.word << " rest " << c.restDay;
        EXPECT_EQ(look.tooltip, QString::fromUtf8(c.tooltip)) << c.word << " rest " << c.restDay;
    }
}

TEST(ProcessingLook, TooltipsSayWhatKindOfDayItIs)
{
    // Fields in the order the table reads; eight cases need no packing.
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding)
    {
        const char *what;
        std::int32_t word;
        bool restDay;
        std::optional<HolidayEntry> holiday;
        bool future;
        const char *tooltip;
    };
    const QDate day(2025, 10, 1);
    const Case cases[] = {
        {"a public holiday", 0, true, HolidayEntry{day, HolidayKind::Off, QStringLiteral("国庆节")}, false,
         "节假日：国庆节"},
        {"a holiday without a name", 0, true, HolidayEntry{day, HolidayKind::Off, QString()}, false,
         "节假日"},
        {"a holiday worked", 5, true, HolidayEntry{day, HolidayKind::Off, QStringLiteral("国庆节")}, false,
         "节假日：国庆节（打卡 2 次）"},
        {"a weekend", 0, true, std::nullopt, false, "休息日"},
        // A weekend day worked in exchange is a working day like any other.
        {"a make-up day", 0, false, HolidayEntry{day, HolidayKind::Work, QStringLiteral("补班")}, false,
         "全天空缺"},
        {"a make-up day on time", 85, false, HolidayEntry{day, HolidayKind::Work, QStringLiteral("补班")},
         false, "正常"},
        {"a day to come", 0, false, std::nullopt, true, "尚未到来"},
        {"a rest day to come", 0, true, std::nullopt, true, "尚未到来"},
    };
    for (const Case &c : cases) {
        AttendanceDay d = DayOf(c.word, c.restDay);
        d.holiday = c.holiday;
        d.future = c.future;
        if (c.future)
            d.status = {};
        EXPECT_EQ(LookOfDay(d).tooltip, QString::fromUtf8(c.tooltip)) << c.what;
    }
}

TEST(ProcessingLook, TheLegendShowsTheColoursOfTheCells)
{
    struct Entry
    {
        Rgb back;
        Rgb fore;
        const char *meaning;
    };
    const Entry want[] = {
        {{0, 220, 0}, {255, 255, 255}, "正常"},       {{50, 115, 50}, {255, 255, 255}, "迟到早退"},
        {{0, 165, 50}, {255, 255, 255}, "缺卡一次"},  {{0, 110, 100}, {255, 255, 255}, "半天空缺"},
        {{0, 0, 200}, {255, 255, 255}, "全天空缺"},   {{60, 0, 60}, {255, 255, 255}, "全天缺勤"},
        {{128, 128, 200}, {128, 250, 128}, "休息日"}, {{100, 250, 150}, {220, 100, 100}, "尚未到来"},
    };
    const std::vector<LegendEntry> legend = MonthLegend();
    ASSERT_EQ(legend.size(), std::size(want));
    for (size_t i = 0; i < legend.size(); ++i) {
        EXPECT_EQ(legend[i].back, want[i].back) << i;
        EXPECT_EQ(legend[i].fore, want[i].fore) << i;
        EXPECT_EQ(legend[i].meaning, QString::fromUtf8(want[i].meaning)) << i;
    }
    // A day still to come keeps the colours the calendar lays it out with.
    const MonthGrid grid = BuildMonthGrid({5, 2024}, 1, 31, RestDayRule(600));
    EXPECT_EQ(grid.cells[3].back, legend.back().back); // Wednesday 1 May
    EXPECT_EQ(grid.cells[3].fore, legend.back().fore);
}

TEST(ProcessingLook, ADayAfterTodayHasNoStatusYet)
{
    // March 2023 with cutoff 25: 26 February to 25 March; today 10 March is
    // position 13. The slot of the 11th holds bits of an unknown year.
    AttendanceRecord record;
    record.SetStatusWord(13, 3, 85);
    record.SetStatusWord(14, 3, 86);
    RemarksFile noRemarks(QString{});
    const auto days =
        ReadAttendanceMonth(record, {3, 2023}, 25, RestDayRule(600), noRemarks, QDate(2023, 3, 10));
    ASSERT_EQ(days.size(), 28u);

    const AttendanceDay &today = days[12];
    EXPECT_FALSE(today.future);
    EXPECT_TRUE(LookOfDay(today).coloured);
    EXPECT_EQ(CountDay(today).normal, 4);

    for (size_t i = 13; i < days.size(); ++i) {
        const AttendanceDay &day = days[i];
        EXPECT_TRUE(day.future) << i;
        EXPECT_TRUE(day.status.text.isEmpty()) << i;
        EXPECT_EQ(day.status.MorningMissing() + day.status.AfternoonMissing(), 0) << i;
        EXPECT_FALSE(LookOfDay(day).coloured) << i;
        EXPECT_EQ(LookOfDay(day).tooltip, QStringLiteral("尚未到来")) << i;
        EXPECT_EQ(CountDay(day), MonthTotals{}) << i;
    }
    EXPECT_EQ(days[13].word, 86); // the slot is shown as it is

    // Without a today every day has its status, as before.
    const auto all = ReadAttendanceMonth(record, {3, 2023}, 25, RestDayRule(600), noRemarks);
    EXPECT_FALSE(all.back().future);
    EXPECT_EQ(all.back().status.text, QStringLiteral("全天空缺"));
}

TEST(ProcessingLook, ProposalForADayWithoutRemark)
{
    EXPECT_EQ(RemarkProposal(QStringLiteral("26"), QStringLiteral("上午迟到/")),
              QStringLiteral("26日备注:(上午迟到/) "));
    EXPECT_EQ(RemarkProposal(QStringLiteral("3"), QString()), QStringLiteral("3日备注:() "));
}

namespace {

// A data directory with two members, March 2023, cutoff 25, today 10 March.
class Desk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
        test::AddStaff(dir.path(), 3, QStringLiteral("1002"), QStringLiteral("李四"));
        AttendanceRecord a = test::ReadAttendance(dir.path(), 2);
        a.SetStatusWord(3, 3, 86);  // 28 February: late in the morning
        a.SetStatusWord(13, 3, 80); // 10 March: no morning punch
        test::WriteAttendance(dir.path(), 2, a);
        session.dataDir = dir.path();
        session.sysParam = test::TerminalParams();
        session.clock = &clock;
        session.prompter = &prompter;
        desk = std::make_unique<ProcessingDesk>(session);
        ASSERT_TRUE(desk->Load().ok());
    }

    int CellOf(int position) const { return desk->Grid().startCell + position - 1; }
    QByteArray Remarks() const { return dir.read(QStringLiteral("KQ_BZ.DAT")); }
    QByteArray Attendance() const { return dir.read(QStringLiteral("KQ_JL.DAT")); }

    test::TempDir dir;
    test::FakeClock clock{QDateTime(QDate(2023, 3, 10), QTime(9, 0))};
    test::FakePrompter prompter;
    Session session;
    std::unique_ptr<ProcessingDesk> desk;
};

} // namespace

TEST_F(Desk, LoadsTodaysAttendanceMonth)
{
    EXPECT_EQ(desk->Month(), (AttendanceMonth{3, 2023}));
    EXPECT_EQ(desk->Grid().startCell, 0); // 26 February 2023 is a Sunday
    EXPECT_EQ(session.gridDayCell, 13);
    EXPECT_EQ(desk->Title(), QStringLiteral("考勤数据处理"));
    EXPECT_EQ(desk->RecordNo(), 0);
    for (const DayCellLook &look : desk->Looks())
        EXPECT_FALSE(look.coloured);
    EXPECT_EQ(prompter.beeps, 0);
}

TEST_F(Desk, LookupByNumberWithInnerSpacesShowsTheMonthUpToToday)
{
    EXPECT_EQ(desk->Lookup(QStringLiteral(" 10 0\t1 ")), LookupOutcome::Found);
    EXPECT_EQ(desk->RecordNo(), 2);
    EXPECT_EQ(desk->Title(), QStringLiteral("张三 3月出勤状态"));
    const auto &looks = desk->Looks();
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(3))].back, (Rgb{50, 115, 50}));
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(3))].tooltip, QStringLiteral("上午迟到/"));
    // Today at nine: the morning arrival's window has closed without it,
    // the departure is still ahead and shown as made.
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(13))].tooltip.section(u'\n', 0, 0),
              QStringLiteral("上午上班空缺/"));
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(13))].back, (Rgb{0, 165, 50}));
    EXPECT_TRUE(looks[static_cast<size_t>(CellOf(13))].coloured);
    EXPECT_FALSE(looks[static_cast<size_t>(CellOf(14))].coloured);
    int coloured = 0;
    for (const DayCellLook &look : looks)
        coloured += look.coloured ? 1 : 0;
    EXPECT_EQ(coloured, 13);
}

TEST_F(Desk, AMemberIsNamedWholeWhereTheAttendanceRecordKeepsTheName)
{
    test::AddStaff(dir.path(), 4, QStringLiteral("1003"), QStringLiteral("欧阳明华"));
    AttendanceRecord a = test::ReadAttendance(dir.path(), 4);
    a.SetWholeTexts(QStringLiteral("欧阳明华丽"), {});
    test::WriteAttendance(dir.path(), 4, a);
    ASSERT_EQ(desk->Lookup(QStringLiteral("1003")), LookupOutcome::Found);
    EXPECT_TRUE(desk->Title().startsWith(QStringLiteral("欧阳明华丽 "))) << desk->Title().toStdString();
}

TEST_F(Desk, RefusedAndUnknownNumbersKeepTheMemberShown)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    struct Case
    {
        QString typed;
        LookupOutcome outcome;
    };
    const Case cases[] = {
        {QString(), LookupOutcome::Refused},
        {QStringLiteral("   "), LookupOutcome::Refused},
        {QStringLiteral("12345678901"), LookupOutcome::Refused}, // 11 characters
        {QStringLiteral("9999"), LookupOutcome::NotFound},
        {QStringLiteral("100"), LookupOutcome::NotFound},
    };
    int beeps = prompter.beeps;
    for (const Case &c : cases) {
        EXPECT_EQ(desk->Lookup(c.typed), c.outcome) << c.typed.toStdString();
        EXPECT_EQ(prompter.beeps, ++beeps) << c.typed.toStdString();
        EXPECT_EQ(desk->RecordNo(), 2);
    }
    // Another month redraws the member kept, under the member's name.
    desk->ChooseMonth(2);
    EXPECT_EQ(desk->Title(), QStringLiteral("张三 2月出勤状态"));
    EXPECT_EQ(desk->Month(), (AttendanceMonth{2, 2023}));
    EXPECT_EQ(prompter.beeps, beeps);
}

TEST_F(Desk, AMonthChosenBeforeAnyMemberBeepsAndLaysOutTheGrid)
{
    desk->ChooseMonth(4);
    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_EQ(desk->Title(), QStringLiteral("4月份考勤状态"));
    // April has not started by 10 March 2023: the latest April is 2022's.
    EXPECT_EQ(desk->Month(), (AttendanceMonth{4, 2022}));
    EXPECT_EQ(desk->Grid().startCell, 6); // 26 March 2022 is a Saturday
    EXPECT_EQ(desk->Grid().length, 31);
    EXPECT_EQ(session.gridDayCell, 6 + 7); // 1 April is position 7
}

TEST_F(Desk, TheEditorProposesTheStatusAndEnterStoresIt)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(3)));
    EXPECT_TRUE(desk->Editor().visible);
    EXPECT_FALSE(desk->Editor().locked);
    EXPECT_EQ(desk->Editor().text, QStringLiteral("28日备注:(上午迟到/) "));

    EXPECT_EQ(desk->SaveEditor(desk->Editor().text), SaveOutcome::Stored);
    EXPECT_FALSE(desk->Editor().visible);
    EXPECT_TRUE(desk->Editor().text.isEmpty());
    // Without its trailing space: 13 characters in 20 bytes.
    const QByteArray stored = Remarks();
    EXPECT_EQ(stored.size(), 20);
    const AttendanceRecord record = test::ReadAttendance(dir.path(), 2);
    EXPECT_EQ(record.RemarkPointer(3, 3), 100 + 13);
    EXPECT_EQ(record.YearOf(3), 2023);
    EXPECT_EQ(desk->Buffer().RemarkPointer(3, 3), 113);

    // The day reopens with its remark, editable.
    ASSERT_TRUE(desk->OpenEditor(CellOf(3)));
    EXPECT_EQ(desk->Editor().text, QStringLiteral("28日备注:(上午迟到/)"));
    EXPECT_FALSE(desk->Editor().locked);
}

TEST_F(Desk, ACorrectionIsLockedAndCountedButKeepsTheColour)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    const DayCellLook before = desk->Looks()[static_cast<size_t>(CellOf(13))];
    ASSERT_TRUE(desk->OpenEditor(CellOf(13)));
    EXPECT_EQ(desk->Editor().text, QStringLiteral("10日备注:(上午上班空缺/) "));
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("  @上\n补卡 ")), SaveOutcome::Stored);
    EXPECT_EQ(Remarks(), QByteArray("@\xc9\xcf \xb2\xb9\xbf\xa8"));

    ASSERT_TRUE(desk->OpenEditor(CellOf(13)));
    EXPECT_TRUE(desk->Editor().locked);
    EXPECT_EQ(desk->Editor().text, QStringLiteral("@上 补卡"));

    desk->ChooseMonth(3);
    EXPECT_EQ(desk->Looks()[static_cast<size_t>(CellOf(13))].back, before.back);
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.OpenReadOnly().ok());
    const auto days = ReadAttendanceMonth(test::ReadAttendance(dir.path(), 2), {3, 2023}, 25,
                                          RestDayRule(600), remarks, clock.now.date());
    EXPECT_EQ(days[12].correction, Correction::Morning);
    EXPECT_EQ(CountDay(days[12]).normal, 4);
    EXPECT_EQ(CountDay(days[12]).vacancy, 0);
}

TEST_F(Desk, ASecondRemarkAndAnEmptyOne)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1002")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(5)));
    ASSERT_EQ(desk->SaveEditor(QStringLiteral("病假")), SaveOutcome::Stored);
    ASSERT_TRUE(desk->OpenEditor(CellOf(5)));
    EXPECT_EQ(desk->Editor().text, QStringLiteral("病假"));
    ASSERT_EQ(desk->SaveEditor(QStringLiteral("事假 半天")), SaveOutcome::Stored);
    // The old text stays in the file; the pointer names the new one.
    EXPECT_EQ(Remarks().size(), 4 + 9);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 3).RemarkPointer(5, 3), 500 + 5);

    ASSERT_TRUE(desk->OpenEditor(CellOf(6)));
    ASSERT_EQ(desk->SaveEditor(QStringLiteral(" \r\n ")), SaveOutcome::Stored);
    EXPECT_EQ(Remarks().size(), 13);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 3).RemarkPointer(6, 3), 1400);
    // An empty remark is a remark: the editor shows it rather than a proposal.
    ASSERT_TRUE(desk->OpenEditor(CellOf(6)));
    EXPECT_TRUE(desk->Editor().text.isEmpty());
}

TEST_F(Desk, ARemarkOfAHundredCharactersIsRefusedWithNothingWritten)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    const QByteArray attendance = Attendance();
    ASSERT_TRUE(desk->OpenEditor(CellOf(4)));
    const QString tooLong = QString(100, u'假');
    EXPECT_EQ(desk->SaveEditor(tooLong), SaveOutcome::Refused);
    EXPECT_EQ(prompter.warnings.size(), 1);
    EXPECT_TRUE(desk->Editor().visible);
    EXPECT_EQ(desk->Editor().text, tooLong);
    EXPECT_TRUE(Remarks().isEmpty());
    EXPECT_EQ(Attendance(), attendance);

    // 99 characters fit.
    EXPECT_EQ(desk->SaveEditor(QString(99, u'假')), SaveOutcome::Stored);
    EXPECT_EQ(Remarks().size(), 198);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 2).RemarkPointer(4, 3), 199);
}

TEST_F(Desk, WithNobodyChosenTheEditorShowsTheBufferAndStoresNothing)
{
    // The buffer holds the attendance header, whose days read as empty.
    ASSERT_TRUE(desk->OpenEditor(CellOf(2)));
    EXPECT_EQ(desk->Editor().text, QStringLiteral("27日备注:(全天空缺) "));
    EXPECT_TRUE(desk->EditorStoresNothing());
    const QByteArray attendance = Attendance();
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("@@ 出差")), SaveOutcome::NotStored);
    EXPECT_FALSE(desk->Editor().visible);
    EXPECT_EQ(Attendance(), attendance);
    EXPECT_TRUE(Remarks().isEmpty());

    // A member chosen while that editor is open does not take its text.
    ASSERT_TRUE(desk->OpenEditor(CellOf(2)));
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("@@ 出差")), SaveOutcome::NotStored);
    EXPECT_EQ(Attendance(), attendance);
}

TEST_F(Desk, TheEditorSavesIntoTheDayItWasOpenedFor)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(8)));
    // Another member and another month are chosen while it stays open.
    ASSERT_EQ(desk->Lookup(QStringLiteral("1002")), LookupOutcome::Found);
    desk->ChooseMonth(2);
    ASSERT_EQ(desk->SaveEditor(QStringLiteral("外出")), SaveOutcome::Stored);
    EXPECT_GT(test::ReadAttendance(dir.path(), 2).RemarkPointer(8, 3), 0);
    const AttendanceRecord other = test::ReadAttendance(dir.path(), 3);
    for (int month = 1; month <= 12; ++month)
        for (int position = 0; position < kPositions; ++position)
            EXPECT_EQ(other.RemarkPointer(position, month), 0);
    // The buffer shown is still the other member's.
    EXPECT_EQ(desk->Buffer().StaffKey().trimmed(), QStringLiteral("1002"));
}

TEST_F(Desk, AMemberWhoseRecordChangedMeanwhileIsNotWritten)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(8)));
    // Another writer moved another member into staff record 2.
    test::AddStaff(dir.path(), 2, QStringLiteral("2002"), QStringLiteral("王五"));
    const QByteArray attendance = Attendance();
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("外出")), SaveOutcome::Refused);
    EXPECT_EQ(prompter.warnings.size(), 1);
    EXPECT_EQ(Attendance(), attendance);
    EXPECT_TRUE(Remarks().isEmpty());
}

TEST_F(Desk, AStaffRecordWithoutAnAttendanceRecordIsNotShownOrWritten)
{
    StaffFile staff(dir.path());
    ASSERT_TRUE(staff.Open().ok());
    StaffRecord odd = staff.Read(3);
    odd.recordNo = 1; // would be the attendance header
    ASSERT_TRUE(staff.Write(3, odd).ok());
    staff.Close();
    const QByteArray attendance = Attendance();
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    EXPECT_EQ(desk->Lookup(QStringLiteral("1002")), LookupOutcome::Found);
    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_EQ(desk->Title(), QStringLiteral("李四 3月份出勤状况"));
    for (const DayCellLook &look : desk->Looks())
        EXPECT_FALSE(look.coloured);
    ASSERT_TRUE(desk->OpenEditor(CellOf(2)));
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("外出")), SaveOutcome::NotStored);
    EXPECT_EQ(Attendance(), attendance);
}

TEST_F(Desk, OldRecordsGetTheirYearsBeforeARemarkCanBeWritten)
{
    // The fixture's member 1001 holds punches without year stamps, as the
    // old program left them; loading the window stamps them first.
    const AttendanceRecord a = test::ReadAttendance(dir.path(), 2);
    EXPECT_EQ(Attendance().mid(3500 + 3348, 4), QByteArray("KQY1"));
    EXPECT_EQ(a.YearOf(3), 2023);
    EXPECT_EQ(a.StatusWord(13, 3), 80);
}

TEST_F(Desk, HolidaysAndMakeUpDaysTakeTheRestDayColours)
{
    // Wednesday 8 March off, Saturday 4 March worked (positions 11 and 7).
    HolidayCalendar calendar;
    calendar.Set({QDate(2023, 3, 8), HolidayKind::Off, QStringLiteral("假日")});
    calendar.Set({QDate(2023, 3, 4), HolidayKind::Work, QStringLiteral("补班")});
    ASSERT_TRUE(SaveHolidayCalendar(dir.path(), calendar).ok());
    desk = std::make_unique<ProcessingDesk>(session);
    ASSERT_TRUE(desk->Load().ok());
    const auto &cells = desk->Grid().cells;
    EXPECT_EQ(cells[static_cast<size_t>(CellOf(11))].back.r, 250);
    EXPECT_EQ(cells[static_cast<size_t>(CellOf(7))].back.r, 100);
    EXPECT_EQ(cells[static_cast<size_t>(CellOf(8))].back.r, 250); // an ordinary Sunday

    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    const auto &looks = desk->Looks();
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(11))].fore, (Rgb{128, 250, 128}));
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(11))].tooltip, QStringLiteral("节假日：假日"));
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(7))].fore, (Rgb{255, 255, 255}));
    EXPECT_EQ(looks[static_cast<size_t>(CellOf(8))].fore, (Rgb{128, 250, 128}));
}

// The header an interrupted staff add leaves behind: the remark editor offers
// the repair's mend; on yes the remark is stored, on no it is refused with
// nothing written.
TEST_F(Desk, TheEditorOffersToMendTheHeaderAnInterruptedAddLeft)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
        ASSERT_TRUE(desk->OpenEditor(CellOf(5)));
        test::SetStaffHeader(dir.path(), 2); // 1002 at record 3 is complete
        const QByteArray remarksBefore = Remarks();
        const QByteArray attendanceBefore = Attendance();
        prompter.answers = {yes};
        prompter.questions.clear();
        prompter.warnings.clear();

        EXPECT_EQ(desk->SaveEditor(QStringLiteral("病假")), yes ? SaveOutcome::Stored : SaveOutcome::Refused);
        EXPECT_EQ(prompter.questions.size(), 1);
        StaffFile staff(dir.path());
        ASSERT_TRUE(staff.OpenReadOnly().ok());
        EXPECT_EQ(staff.LastRecordNo(), yes ? 3 : 2);
        if (yes) {
            EXPECT_TRUE(prompter.warnings.isEmpty());
            EXPECT_NE(test::ReadAttendance(dir.path(), 2).RemarkPointer(5, 3), 0);
        } else {
            EXPECT_EQ(prompter.warnings.size(), 1);
            EXPECT_TRUE(prompter.warnings.value(0).contains(QStringLiteral("header_below_pairs")))
                << prompter.warnings.value(0).toStdString();
            EXPECT_EQ(Remarks(), remarksBefore);
            EXPECT_EQ(Attendance(), attendanceBefore);
        }
        desk->CancelEditor();
    }
}

TEST_F(Desk, TheEditorNamesTheMemberAndTheDayItWritesTo)
{
    // With nobody chosen, it says that nothing will be stored.
    ASSERT_TRUE(desk->OpenEditor(CellOf(3)));
    EXPECT_TRUE(desk->Editor().caption.contains(QStringLiteral("不会保存")))
        << desk->Editor().caption.toStdString();
    EXPECT_TRUE(desk->Editor().caption.contains(QStringLiteral("2023年2月28日")));

    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(6))); // Friday 3 March
    const QString caption = desk->Editor().caption;
    EXPECT_EQ(caption, QStringLiteral("写入：张三（1001） 2023年3月3日 的备注"));
    // Another member and another month shown meanwhile: the editor still
    // writes to, and names, the day it was opened for.
    ASSERT_EQ(desk->Lookup(QStringLiteral("1002")), LookupOutcome::Found);
    desk->ChooseMonth(2);
    EXPECT_EQ(desk->Editor().caption, caption);
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("外出")), SaveOutcome::Stored);
    EXPECT_GT(test::ReadAttendance(dir.path(), 2).RemarkPointer(6, 3), 0);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 3).RemarkPointer(6, 3), 0);
}

TEST_F(Desk, ACalendarThatCannotBeReadShowsNoMonth)
{
    const QString path = HolidayCalendarPath(dir.path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# 节假日\n2023-03-08 off 假日\n2023-13-01 off 坏\n");
    file.close();
    desk = std::make_unique<ProcessingDesk>(session);
    const Status loaded = desk->Load();
    ASSERT_FALSE(loaded.ok());
    // The file and the line at fault, and the same words as kqctl's.
    EXPECT_TRUE(loaded.error().contains(path + QStringLiteral(":3:"))) << loaded.error().toStdString();
    const Result<RestDayRule> rule = LoadRestDayRule(dir.path(), 600);
    ASSERT_FALSE(rule.ok());
    EXPECT_EQ(loaded.error(), rule.error());
    EXPECT_EQ(desk->Refusal(), rule.error());

    // A number typed, or a month chosen, is answered with the same refusal.
    prompter.warnings.clear();
    EXPECT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Refused);
    desk->ChooseMonth(3);
    EXPECT_EQ(prompter.warnings, (QStringList{rule.error(), rule.error()}));
    for (const DayCellLook &look : desk->Looks())
        EXPECT_FALSE(look.coloured);
    EXPECT_FALSE(desk->OpenEditor(CellOf(3)));
}

// While the window shows a member, a compaction from another program
// directory on the same data replaces KQ_JL.DAT. A remark for a member who
// kept their record lands in the file the directory names now; one for a
// member the compaction moved is refused, not written into the record that
// is now somebody else's.
TEST_F(Desk, ARemarkAfterAnotherProgramsCompactionGoesToTheFilesThereNow)
{
    test::AddStaff(dir.path(), 4, QStringLiteral("1003"), QStringLiteral("王五"));
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(5)));
    ASSERT_TRUE(reg::CompactRegister(dir.path(), QDate(2023, 3, 10)).ok());
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("病假")), SaveOutcome::Stored);
    EXPECT_NE(test::ReadAttendance(dir.path(), 2).RemarkPointer(5, 3), 0);

    // 李四 deleted: the compaction gives 王五 record 3.
    ASSERT_EQ(desk->Lookup(QStringLiteral("1002")), LookupOutcome::Found);
    ASSERT_TRUE(desk->OpenEditor(CellOf(6)));
    {
        StaffFile staff(dir.path());
        ASSERT_TRUE(staff.Open().ok());
        StaffRecord gone = staff.Read(3);
        gone.staffNumber = kDeletedMark;
        ASSERT_TRUE(staff.Write(3, gone).ok());
    }
    ASSERT_TRUE(reg::CompactRegister(dir.path(), QDate(2023, 3, 10)).ok());
    const QByteArray attendance = Attendance();
    EXPECT_EQ(desk->SaveEditor(QStringLiteral("事假")), SaveOutcome::Refused);
    EXPECT_EQ(Attendance(), attendance);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 3).RemarkPointer(6, 3), 0);
}

TEST_F(Desk, AClosedMonthIsShownButItsRemarkEditorRefusedNamingTheClose)
{
    ASSERT_EQ(desk->Lookup(QStringLiteral("1001")), LookupOutcome::Found);
    // Opened just before another program closed the month: the save is refused too.
    ASSERT_TRUE(desk->OpenEditor(CellOf(3)));
    const reg::ClosedMonth close{
        {3, 2023}, QDateTime(QDate(2023, 3, 26), QTime(9, 0)), 7, QString(64, u'a'), {}};
    ASSERT_TRUE(reg::WriteClosedMonths(dir.path(), reg::ClosedMonths{{close}}).ok());
    const QByteArray before = Attendance();
    EXPECT_NE(desk->SaveEditor(desk->Editor().text), SaveOutcome::Stored);
    EXPECT_EQ(Attendance(), before);
    EXPECT_TRUE(Remarks().isEmpty());

    prompter.warnings.clear();
    EXPECT_FALSE(desk->OpenEditor(CellOf(3)));
    EXPECT_FALSE(desk->Editor().visible);
    ASSERT_EQ(prompter.warnings.size(), 1);
    EXPECT_TRUE(prompter.warnings[0].contains(QStringLiteral("2023年3月的考勤已于 2023-03-26 09:00 月结")))
        << prompter.warnings[0].toStdString();
    EXPECT_TRUE(prompter.warnings[0].contains(QStringLiteral("aaaaaaaa")));
}
