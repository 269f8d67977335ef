// The staff register's adds: the duplicate check against 30,000 members, the
// index built when the register opens, and adds synced one by one as the
// editor makes them against adds in a batch as the import tool makes them.
#include "core/records/Attendance.h"
#include "core/records/Staff.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"

#include "SampleRegister.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using kq::bench::kMembers;

kq::staff::StaffForm Member(int i)
{
    kq::staff::StaffForm f;
    f[kq::staff::NameBox] = QStringLiteral("职工");
    f[kq::staff::StaffNumberBox] = QStringLiteral("N%1").arg(i);
    f[kq::staff::SeniorityDateBox] = QStringLiteral("2010-5-1");
    return f;
}

void BM_OpenRegisterOf30000(benchmark::State &state)
{
    const QString path = kq::bench::SampleRegister(); // made outside the timing
    for (auto _ : state) {
        kq::staff::StaffRegister reg(path);
        benchmark::DoNotOptimize(reg.Open());
    }
}
BENCHMARK(BM_OpenRegisterOf30000)->Unit(benchmark::kMillisecond);

// Compare with BM_FindLastMember, the scan the check made before.
void BM_DuplicateCheckOfTheLastOf30000(benchmark::State &state)
{
    kq::staff::StaffRegister reg(kq::bench::SampleRegister());
    (void)reg.Open();
    const QString wanted = kq::bench::StaffNumberOf(kMembers - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.FindNumber(wanted));
}
BENCHMARK(BM_DuplicateCheckOfTheLastOf30000);

// Adds into an empty register, each synced (false) or in one batch (true).
void BM_Adds(benchmark::State &state)
{
    const bool batched = state.range(0) != 0;
    const int adds = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        kq::staff::StaffRegister reg(dir.path());
        (void)reg.Open();
        state.ResumeTiming();
        if (batched)
            reg.BeginBatch();
        for (int i = 0; i < adds; ++i)
            benchmark::DoNotOptimize(reg.Add(Member(i)));
        benchmark::DoNotOptimize(reg.EndBatch());
        state.PauseTiming();
        reg.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * adds);
}
BENCHMARK(BM_Adds)
    ->ArgNames({"batched", "adds"})
    ->Args({0, 100})
    ->Args({1, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
