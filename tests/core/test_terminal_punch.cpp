/*
 * Tests the punch terminal's core. RecordPunch writes a punch kind's bit into a staff member's
 * attendance record through an open AttendanceFile, reports Recorded or Duplicate, and keeps the
 * caller's buffer equal to what reaches disk. Each test uses its own TempDir with staff number 2
 * added first, places days with PlaceOf and a cutoff of 25, and reads the record back from disk to
 * check status words and per-month year stamps. BuildMonthGridFor and BuildBoard turn a record
 * into indexed display cells with colours and tooltips. The last suites check card numbers taken
 * from a frame and file-name sanitising.
 */
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/DayStatus.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <gtest/gtest.h>

using namespace kq;

namespace {

// Reloads the schedule from the test parameters on every call and classifies a time given in
// seconds since midnight, so 8:05 is passed as 29100. Both results are dereferenced unchecked, so
// the parameters must load and the time must classify.
PunchKind KindAt(int h, int m)
{
    const Result<Schedule> s = LoadSchedule(test::TerminalParams());
    return *ClassifyNow(*s, h * 3600 + m * 60);
}

} // namespace

TEST(RecordPunch, SetsTheBitOnceAndRefusesTheSameKindAgain)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    // With cutoff 25 the month runs from 26 February to 25 March: 26 to 28 February are positions
    // 1 to 3, so 10 March is position 13 in month 3.
    const DayPlace today = PlaceOf(QDate(2023, 3, 10), 25);
    ASSERT_EQ(today.position, 13);

    AttendanceFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    AttendanceRecord buffer;
    Result<PunchResult> r = RecordPunch(file, buffer, 2, today, KindAt(8, 5));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, PunchResult::Recorded);
    // Snapshot of the file used to prove that the duplicate punch below writes nothing at all.
    const QByteArray afterFirst = dir.read(QStringLiteral("KQ_JL.DAT"));
    EXPECT_EQ(test::ReadAttendance(dir.path(), 2).StatusWord(13, 3), kMorningOn);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 2).YearOf(3), 2023);

    // 8:00 classifies to the same kind as 8:05, whose bit is already set, so this must be refused.
    r = RecordPunch(file, buffer, 2, today, KindAt(8, 0));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, PunchResult::Duplicate);
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JL.DAT")), afterFirst);

    // A late arrival after the on-time one is a different kind.
    r = RecordPunch(file, buffer, 2, today, KindAt(8, 15));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, PunchResult::Recorded);
    const AttendanceRecord rec = test::ReadAttendance(dir.path(), 2);
    EXPECT_EQ(rec.StatusWord(13, 3), kMorningOn | kMorningLate);
    EXPECT_EQ(DecodeDayStatus(rec.StatusWord(13, 3)).text.left(5), QStringLiteral("上午迟到/"));
    // The buffer passed in must end up byte-identical to the record on disk.
    EXPECT_EQ(buffer.ToBytes(), rec.ToBytes());
}

TEST(RecordPunch, FilesUnderTodaysAttendanceMonth)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    AttendanceFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    AttendanceRecord buffer;
    // 27 March with cutoff 25 lies in the month that ends on 25 April.
    ASSERT_TRUE(RecordPunch(file, buffer, 2, PlaceOf(QDate(2023, 3, 27), 25), KindAt(8, 0)).ok());
    // 29 March does not share a word with 1 March.
    ASSERT_TRUE(RecordPunch(file, buffer, 2, PlaceOf(QDate(2023, 3, 29), 25), KindAt(8, 0)).ok());
    const AttendanceRecord rec = test::ReadAttendance(dir.path(), 2);
    // 27 and 29 March are positions 2 and 4 of the month ending 25 April (26 March is position 1),
    // and month 3's words at those positions stay zero.
    EXPECT_EQ(rec.StatusWord(2, 4), kMorningOn);
    EXPECT_EQ(rec.StatusWord(4, 4), kMorningOn);
    EXPECT_EQ(rec.StatusWord(2, 3), 0);
    EXPECT_EQ(rec.StatusWord(4, 3), 0);
    EXPECT_EQ(rec.YearOf(4), 2023);
    // The last attendance month of a year belongs to the next one.
    ASSERT_TRUE(RecordPunch(file, buffer, 2, PlaceOf(QDate(2023, 12, 28), 25), KindAt(8, 0)).ok());
    // 26 December is position 1 of the month ending 25 January 2024, so 28 December is position 3
    // of month 1, stamped 2024.
    EXPECT_EQ(test::ReadAttendance(dir.path(), 2).StatusWord(3, 1), kMorningOn);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 2).YearOf(1), 2024);
}

TEST(RecordPunch, StartsLastYearsMonthAfreshAndKeepsTheOldFile)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    // Builds a month-3 record stamped 2022, with two days set, to stand as last year's data.
    AttendanceRecord old = test::ReadAttendance(dir.path(), 2);
    old.SetStatusWord(13, 3, kMorningOn | kMorningOff);
    old.SetStatusWord(20, 3, kMorningOn);
    old.SetYear(3, 2022);
    test::WriteAttendance(dir.path(), 2, old);
    const QByteArray before = dir.read(QStringLiteral("KQ_JL.DAT"));

    AttendanceFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    AttendanceRecord buffer;
    // Last year's bit at the same slot is no duplicate.
    const Result<PunchResult> r = RecordPunch(file, buffer, 2, PlaceOf(QDate(2023, 3, 10), 25), KindAt(8, 0));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, PunchResult::Recorded);
    const AttendanceRecord rec = test::ReadAttendance(dir.path(), 2);
    EXPECT_EQ(rec.StatusWord(13, 3), kMorningOn);
    // The whole month is restarted, so day 20's old bit is cleared, not just today's slot
    // overwritten.
    EXPECT_EQ(rec.StatusWord(20, 3), 0);
    EXPECT_EQ(rec.YearOf(3), 2023);
    // The pre-punch file is kept as a copy named after the old year, byte for byte.
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JL_2022.DAT")), before);
}

TEST(RecordPunch, AFailedWriteIsAnError)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    AttendanceFile file(dir.path());
    // A read-only open makes the write fail, and the record on disk must stay untouched.
    ASSERT_TRUE(file.OpenReadOnly().ok());
    AttendanceRecord buffer;
    EXPECT_FALSE(RecordPunch(file, buffer, 2, PlaceOf(QDate(2023, 3, 10), 25), KindAt(8, 0)).ok());
    EXPECT_EQ(test::ReadAttendance(dir.path(), 2).StatusWord(13, 3), 0);
}

TEST(Board, ColoursAndTooltipsOfTheMonth)
{
    // March 2023 with cutoff 25: 26 February (a Sunday) to 25 March.
    const MonthGrid grid = BuildMonthGridFor(QDate(2023, 3, 10), 25, RestDayRule(600));
    // 26 February 2023 is a Sunday, so the first day sits in cell 0 and cell k shows position k +
    // 1.
    ASSERT_EQ(grid.startCell, 0);
    AttendanceRecord rec;
    rec.SetStatusWord(2, 3, 85);  // Monday 27 February
    rec.SetStatusWord(3, 3, 86);  // Tuesday
    rec.SetStatusWord(4, 3, 768); // Wednesday
    rec.SetStatusWord(7, 3, 85);  // Saturday 4 March
    rec.SetStatusWord(8, 3, 0);   // Sunday
    const Board board = BuildBoard(rec, grid, RestDayRule(600), QDate(2023, 3, 10));

    struct Case
    {
        int cell;
        Rgb back;
        Rgb fore;
        const char16_t *tooltip;
    };
    // Cells 4 and 7 hold zero words: the weekday shows dark red, while Saturday and Sunday cells 6
    // and 7 use lighter backgrounds with a different foreground under this rest-day rule.
    const Case cases[] = {
        {1, {0, 200, 0}, {255, 255, 255}, u""},
        {2, {30, 150, 0}, {255, 255, 255}, u"上午迟到/"},
        {3, {0, 0, 40}, {255, 255, 255}, u"上午缺勤/下午缺勤"},
        {4, {120, 0, 0}, {255, 255, 255}, u"全天空缺"},
        {6, {128, 200, 128}, {128, 250, 128}, u""},
        {7, {248, 128, 128}, {128, 250, 128}, u"全天空缺"},
    };
    for (const Case &c : cases) {
        const BoardCell &cell = board[static_cast<size_t>(c.cell)];
        EXPECT_TRUE(cell.coloured) << c.cell;
        EXPECT_EQ(cell.back, c.back) << c.cell;
        EXPECT_EQ(cell.fore, c.fore) << c.cell;
        EXPECT_EQ(cell.tooltip, QString::fromUtf16(c.tooltip)) << c.cell;
    }
}

TEST(Board, ColoursTheDaysOfTheAttendanceMonthUpToToday)
{
    struct Case
    {
        QDate today;
        int cells;
    };
    // Position of today: 13 (26 Feb .. 10 Mar 2023), 14 in a leap year, 2.
    const Case cases[] = {{QDate(2023, 3, 10), 13}, {QDate(2024, 3, 10), 14}, {QDate(2023, 3, 27), 2}};
    for (const Case &c : cases) {
        const MonthGrid grid = BuildMonthGridFor(c.today, 25, RestDayRule(600));
        const Board board = BuildBoard(AttendanceRecord(), grid, RestDayRule(600), c.today);
        int coloured = 0;
        for (int k = 0; k < 42; ++k) {
            // Exactly the cells from startCell up to but excluding dayCell are coloured, so
            // dayCell is one past today's cell.
            const bool upToToday = k >= grid.startCell && k < grid.dayCell;
            EXPECT_EQ(board[static_cast<size_t>(k)].coloured, upToToday) << k;
            coloured += board[static_cast<size_t>(k)].coloured ? 1 : 0;
        }
        EXPECT_EQ(coloured, c.cells) << c.today.toString().toStdString();
    }
}

TEST(Board, ADayAfterTodayIsNotShownAsMissedPunches)
{
    // Whatever its slot holds (here bits left from a year whose stamp is
    // unknown), tomorrow has no status yet.
    const MonthGrid grid = BuildMonthGridFor(QDate(2023, 3, 10), 25, RestDayRule(600));
    AttendanceRecord rec;
    // Slot 14 is 11 March, the day after today, which sits in cell 13.
    rec.SetStatusWord(14, 3, 2);
    const Board board = BuildBoard(rec, grid, RestDayRule(600), QDate(2023, 3, 10));
    const BoardCell &tomorrow = board[13];
    EXPECT_FALSE(tomorrow.coloured);
    EXPECT_TRUE(tomorrow.tooltip.isEmpty());
    // Today itself, cell 12 with a zero word, is coloured and reported as a missed day.
    EXPECT_TRUE(board[12].coloured);
    EXPECT_EQ(board[12].tooltip, QStringLiteral("全天空缺"));
}

TEST(Board, AMonthOfAnotherYearShowsEmpty)
{
    const MonthGrid grid = BuildMonthGridFor(QDate(2023, 3, 10), 25, RestDayRule(600));
    AttendanceRecord rec;
    rec.SetStatusWord(2, 3, 85);
    rec.SetYear(3, 2022);
    // A month stamped with another year is read as empty, so cell 1 gets the dark red of a zero
    // word instead of the colour word 85 gives.
    EXPECT_EQ(BuildBoard(rec, grid, RestDayRule(600), QDate(2023, 3, 10))[1].back, (Rgb{120, 0, 0}));
}

TEST(CardFrame, NumberFromBytesThreeToSix)
{
    struct Case
    {
        QByteArray block;
        const char *number; // nullptr: no number
    };
    // Bytes 3 to 6 form a big-endian number: 00 01 86 A0 gives 100000. The first three bytes and
    // any trailing bytes are ignored. A value with the top bit set, or a block shorter than seven
    // bytes, gives no number.
    const Case cases[] = {
        {QByteArray::fromHex("020A00000186A0"), "100000"},
        {QByteArray::fromHex("020A00000186A0FFEE"), "100000"},
        {QByteArray::fromHex("FFFFFF00000000"), "0"},
        {QByteArray::fromHex("0000007FFFFFFF"), "2147483647"},
        {QByteArray::fromHex("00000080000000"), nullptr},
        {QByteArray::fromHex("000000FF000001"), nullptr},
        {QByteArray::fromHex("020A000001A0"), nullptr},
        {QByteArray(), nullptr},
    };
    for (const Case &c : cases) {
        const auto number = CardNumberFromFrame(c.block);
        if (c.number) {
            ASSERT_TRUE(number.has_value()) << c.block.toHex().toStdString();
            EXPECT_EQ(*number, QString::fromLatin1(c.number));
        } else {
            EXPECT_FALSE(number.has_value()) << c.block.toHex().toStdString();
        }
    }
}

TEST(SafeFileName, KeepsTheNameInsideItsFolder)
{
    EXPECT_EQ(SafeFileName(QStringLiteral("1001(2023-3-10-上午上班).BMP")),
              QStringLiteral("1001(2023-3-10-上午上班).BMP"));
    // Path separators, colon, wildcards, quote, angle brackets, pipe and tab each become an
    // underscore, while dots are kept.
    EXPECT_EQ(SafeFileName(QStringLiteral("../a\\b:c*d?e\"f<g>h|i\tj")),
              QStringLiteral(".._a_b_c_d_e_f_g_h_i_j"));
    // A name that is only "." or ".." becomes a single underscore.
    EXPECT_EQ(SafeFileName(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(SafeFileName(QStringLiteral(".")), QStringLiteral("_"));
}
