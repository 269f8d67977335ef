// KQ_JL.DAT: an attendance record as every reader takes it: the words,
// pointers and year stamps of each month, the terminal's board, one month's
// decoded days as the processing and the summary read them, and the file's
// records.

#include "FuzzSupport.h"

#include "core/processing/MonthDays.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/Remarks.h"
#include "core/summary/Summary.h"
#include "core/terminal/Punch.h"

using namespace kq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const AttendanceRecord record = AttendanceRecord::FromBytes(bytes);
    fuzz::Require(record.ToBytes().size() == kAttendanceRecordLength);
    (void)record.StaffKey();
    const double serial = record.RecordDate();
    (void)SerialToDate(serial);
    (void)SingleText(serial);
    for (int month = 1; month < kMonthSlots; ++month) {
        const int year = record.YearOf(month);
        (void)record.MonthHoldsYear(month, year);
        for (int position = 1; position < kPositions; ++position) {
            (void)record.StatusWord(position, month);
            (void)record.RemarkPointer(position, month);
            (void)record.StatusWordFor(position, month, year);
        }
    }

    // A month of a year taken from the record, with the schedule's cutoff and
    // rest days from the input's first bytes.
    const int cutoff = size > 0 ? 2 + data[0] % 30 : 31;
    const int restDays = size > 1 ? data[1] % 7 + 100 * (data[1] / 7 % 7) : 60;
    const int month = size > 2 ? 1 + data[2] % 12 : 1;
    const int year = qBound(1900, record.YearOf(month), 2200);
    const AttendanceMonth am{month, year};
    const MonthGrid grid = BuildMonthGrid(am, 1, cutoff, RestDayRule(restDays));
    // Today anywhere from the month's start to well after its end.
    const QDate today = MonthStart(am, cutoff).addDays(size > 3 ? data[3] % 40 : 0);
    (void)BuildBoard(record, grid, RestDayRule(restDays), today);
    RemarksFile remarks(fuzz::ScratchDir()); // not opened: pointers read as empty texts
    const std::vector<AttendanceDay> days =
        ReadAttendanceMonth(record, am, cutoff, RestDayRule(restDays), remarks);
    const MonthTotals totals = SummariseMonth(days);
    (void)RateText(totals);

    fuzz::WriteScratch(QStringLiteral("KQ_JL.DAT"), bytes);
    AttendanceFile file(fuzz::ScratchDir());
    if (file.OpenReadOnly()) {
        const int count = static_cast<int>(file.Raw().RecordCount());
        for (int n = 1; n <= count + 1; ++n)
            (void)file.Read(n).StaffKey();
    }
    return 0;
}
