// The month summary of a register of 30,000 members: what kqctl summary and
// the summary window do for every department.
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/summary/Summary.h"

#include "SampleRegister.h"

#include <benchmark/benchmark.h>

namespace {
using kq::bench::kMembers;
constexpr int kCutoff = 25;
constexpr int kRestDays = 600;
// With the shipped holiday calendar, as an organisation that took it counts.
const kq::RestDayRule kRest(kRestDays, std::make_shared<const kq::HolidayCalendar>(kq::ShippedHolidays()));
const kq::AttendanceMonth kMonth{3, kq::bench::kYear};

// The shared register, opened once for all runs.
struct Register
{
    kq::StaffFile staff{kq::bench::SampleRegister()};
    kq::AttendanceFile attendance{kq::bench::SampleRegister()};
    kq::RemarksFile remarks{kq::bench::SampleRegister()};
    // If a file fails to open, last stays 1 and live stays 0. Otherwise live counts the members
    // that IsDeleted spares, 600 fewer than 30,000, which gives 29,400.
    int last = 1;
    int live = 0;

    Register()
    {
        if (!staff.OpenReadOnly() || !attendance.OpenReadOnly() || !remarks.OpenReadOnly())
            return;
        last = staff.LastRecordNo();
        for (int i = 0; i < kMembers; ++i)
            live += kq::bench::IsDeleted(i) ? 0 : 1;
    }
};

Register &TheRegister()
{
    // Opened on the first call and then shared by both benchmarks, so the files are opened outside
    // any timing.
    static Register r;
    return r;
}

void SummaryOfAllDepartments(benchmark::State &state)
{
    Register &r = TheRegister();
    for (auto _ : state) {
        const auto records = kq::ReadStaffRecords(r.staff, r.last);
        int rows = 0;
        for (const kq::DepartmentSummary &d :
             kq::SummariseDepartments(kq::DepartmentsOf(records), records, r.last, r.attendance, r.remarks,
                                      kMonth, kCutoff, kRest))
            rows += static_cast<int>(d.rows.size());
        // The rows of every department must add up to live. Deleted members, which carry the
        // number ***, must get no row, so any other total ends the run with an error.
        if (rows != r.live)
            state.SkipWithError("not every member was summarised");
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(SummaryOfAllDepartments)->Unit(benchmark::kMillisecond);

void OneMembersMonth(benchmark::State &state)
{
    Register &r = TheRegister();
    // kMembers / 2 is record 15000, which holds member 14998. It is read once, before the loop, so
    // only SummariseMonth is timed.
    const kq::AttendanceRecord record = r.attendance.Read(kMembers / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(kq::SummariseMonth(record, kMonth, kCutoff, kRest, r.remarks));
}
BENCHMARK(OneMembersMonth)->Unit(benchmark::kMicrosecond);
} // namespace
