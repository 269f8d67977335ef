/*
 * Files one punch into an attendance record and builds the coloured presence board for a month.
 * RecordPunch reads the record and refuses a kind already set for the day. Otherwise it has the
 * file prepare the month, ORs the kind's bit into the day's status word and writes through the
 * given writer or directly. BuildBoard decodes each day's word into a cell's colours and tooltip.
 */
#include "core/terminal/Punch.h"

#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/terminal/Schedule.h"

namespace kq {

Result<PunchResult> RecordPunch(AttendanceFile &file, AttendanceRecord &buffer, int recordNo,
                                const DayPlace &today, const PunchKind &kind, const PunchWriter &write)
{
    const int month = today.month.index;
    const int year = today.month.year;
    buffer = file.Read(recordNo);
    // The duplicate test reads through the year-aware accessor before the month is prepared.
    const DayStatus status = DecodeDayStatus(buffer.StatusWordFor(today.position, month, year));
    if (status.Flag(kind.flag) != 0)
        return PunchResult::Duplicate;
    // Preparation happens before `before` is read, so the writer sees the words of the prepared
    // month.
    if (Status s = file.PrepareMonthForWrite(buffer, recordNo, month, year); !s)
        return Result<PunchResult>::failure(s.error());
    const std::int32_t before = buffer.StatusWord(today.position, month);
    buffer.SetStatusWord(today.position, month, before | kind.bit);
    const std::int32_t after = buffer.StatusWord(today.position, month);
    // When a writer is given, this function does not write the record itself; the writer alone
    // puts it on the disk.
    if (Status s = write ? write(recordNo, buffer, before, after) : file.Write(recordNo, buffer); !s)
        return Result<PunchResult>::failure(s.error());
    return PunchResult::Recorded;
}

Board BuildBoard(const AttendanceRecord &record, const MonthGrid &grid, const RestDayRule &rest,
                 const AsOf &asOf)
{
    Board board{};
    if (!grid.ok)
        return board;
    // i is the day of the month and c is its grid cell. With startCell 3, day 1 lands in cell 3
    // and day 5 in cell 7. A cell outside the 42 ends the loop.
    for (int i = 1; i <= grid.length; ++i) {
        const int c = grid.startCell + i - 1;
        if (c < 0 || c >= static_cast<int>(board.size()))
            break;
        const QDate &date = grid.cells[static_cast<size_t>(c)].date;
        const AsOf::Standing standing = asOf.StandingOf(date);
        if (standing == AsOf::Standing::NotYet)
            continue;
        std::int32_t word = record.StatusWordFor(i, grid.month.index, grid.month.year);
        // On a working day that asOf has under way, the stored word is replaced by asOf's foreseen
        // word. A rest day keeps what is stored.
        if (standing == AsOf::Standing::UnderWay && !rest.IsRestDay(date))
            word = asOf.Foreseen(word);
        const DayStatus st = DecodeDayStatus(word);
        const auto f = [&st](int k) { return st.Flag(k); };
        BoardCell &cell = board[static_cast<size_t>(c)];
        cell.coloured = true;
        cell.tooltip = st.text;
        // On-time flags 1, 3, 5 and 7 add 50 each to green. Flags 2, 4, 6, 8, 11 and 12 add 30
        // each to red. Flags 9 and 10 add 20 each to blue. For example, on-time morning arrival
        // and departure (flags 1 and 3) give red 0, green 100, blue 0.
        cell.back = Rgb::Clamped((f(2) + f(4) + f(6) + f(8)) * 30 + (f(11) + f(12)) * 30,
                                 (f(1) + f(3) + f(5) + f(7)) * 50, (f(9) + f(10)) * 20);
        cell.fore = {255, 255, 255};
        // Rest days switch to light-green text and mix grey into the background.
        if (rest.IsRestDay(date)) {
            cell.fore = {128, 250, 128};
            cell.back = Rgb{128, 128, 128}.Or(cell.back);
        }
    }
    return board;
}

} // namespace kq
