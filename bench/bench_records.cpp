// Lookups and month reads over a register of 30,000 members, the size an
// administrator may load with the import tool.
#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Staff.h"

#include "SampleRegister.h"

#include <benchmark/benchmark.h>

namespace {

using kq::bench::kMembers;

// Member kMembers - 1 stands at record kMembers + 1, the last record of the range 2 to kMembers +
// 1 that Find searches, and 29999 % 50 is 49, so its real number was written.
void BM_FindLastMember(benchmark::State &state)
{
    kq::StaffFile staff(kq::bench::SampleRegister());
    (void)staff.OpenReadOnly();
    const QString wanted = kq::bench::StaffNumberOf(kMembers - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(staff.Find(wanted, 2, kMembers + 1));
}
BENCHMARK(BM_FindLastMember)->Unit(benchmark::kMillisecond);

void BM_DecodeOneDayOfEveryMember(benchmark::State &state)
{
    kq::AttendanceFile attendance(kq::bench::SampleRegister());
    (void)attendance.OpenReadOnly();
    for (auto _ : state) {
        int present = 0;
        // Records 2 to kMembers + 1 hold members 0 to kMembers - 1; StatusWord(5, 3) takes
        // position 5 of month 3, the argument order that MakeRegister used.
        for (int n = 2; n <= kMembers + 1; ++n)
            present += kq::DecodeDayStatus(attendance.Read(n).StatusWord(5, 3)).MorningMissing() == 0;
        benchmark::DoNotOptimize(present);
    }
}
BENCHMARK(BM_DecodeOneDayOfEveryMember)->Unit(benchmark::kMillisecond);

} // namespace
