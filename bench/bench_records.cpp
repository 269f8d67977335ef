// Lookups and month reads over a register of 30,000 members, the size an
// administrator may load with the import tool.
#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Staff.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kMembers = 30000;

struct Register
{
    QTemporaryDir dir;
    Register()
    {
        kq::StaffFile staff(dir.path());
        kq::AttendanceFile attendance(dir.path());
        (void)staff.open();
        (void)attendance.open();
        for (int n = 2; n <= kMembers + 1; ++n) {
            kq::StaffRecord r;
            r.name = QStringLiteral("职工");
            r.staffNumber = QString::number(100000 + n);
            r.recordNo = static_cast<std::int16_t>(n);
            (void)staff.raw().writeUnsynced(n, r.ToBytes());
            kq::AttendanceRecord a;
            a.SetStaffKey(r.staffNumber);
            a.SetStatusWord(5, 3, 85);
            (void)attendance.raw().writeUnsynced(n, a.ToBytes());
        }
        (void)staff.WriteHeader(kMembers + 1);
        (void)attendance.raw().sync();
    }
};

Register &Shared()
{
    static Register r;
    return r;
}

void BM_FindLastMember(benchmark::State &state)
{
    kq::StaffFile staff(Shared().dir.path());
    (void)staff.openReadOnly();
    const QString wanted = QString::number(100000 + kMembers + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(staff.Find(wanted, 2, kMembers + 1));
}
BENCHMARK(BM_FindLastMember)->Unit(benchmark::kMillisecond);

void BM_DecodeOneDayOfEveryMember(benchmark::State &state)
{
    kq::AttendanceFile attendance(Shared().dir.path());
    (void)attendance.openReadOnly();
    for (auto _ : state) {
        int present = 0;
        for (int n = 2; n <= kMembers + 1; ++n)
            present += kq::DecodeDayStatus(attendance.Read(n).StatusWord(5, 3)).MorningMissing() == 0;
        benchmark::DoNotOptimize(present);
    }
}
BENCHMARK(BM_DecodeOneDayOfEveryMember)->Unit(benchmark::kMillisecond);

} // namespace
