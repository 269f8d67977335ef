// The month summary of a register of 30,000 members: what kqctl summary and
// the summary window do for every department.
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/summary/Summary.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int kMembers = 30000;
constexpr int kCutoff = 25;
constexpr int kRestDays = 600;
// With the shipped holiday calendar, as an organisation that took it counts.
const kq::RestDayRule kRest(kRestDays, std::make_shared<const kq::HolidayCalendar>(kq::ShippedHolidays()));
const kq::AttendanceMonth kMonth{3, 2023};

// One data directory for all runs, built on first use.
struct Register
{
    QTemporaryDir dir;
    kq::StaffFile staff{dir.path()};
    kq::AttendanceFile attendance{dir.path()};
    kq::RemarksFile remarks{dir.path()};
    int last = 1;

    Register()
    {
        if (!staff.open() || !attendance.open() || !remarks.open())
            return;
        const auto pointer = remarks.Append(QStringLiteral("@上午补卡"));
        for (int i = 0; i < kMembers; ++i) {
            const int n = i + 2;
            kq::StaffRecord r;
            r.name = QStringLiteral("职工%1").arg(i);
            r.staffNumber = QString::number(100000 + i);
            r.department = QStringLiteral("部门%1").arg(i % 40);
            r.recordNo = static_cast<std::int16_t>(n);
            (void)staff.raw().writeUnsynced(n, r.ToBytes());
            kq::AttendanceRecord a;
            a.SetStaffKey(r.staffNumber);
            for (int p = 1; p <= 28; ++p)
                a.SetStatusWord(p, kMonth.index, p % 7 == 3 ? 84 : 85);
            if (pointer.ok())
                a.SetRemarkPointer(3, kMonth.index, *pointer);
            (void)attendance.raw().writeUnsynced(n, a.ToBytes());
        }
        last = kMembers + 1;
        (void)staff.WriteHeader(last);
        (void)attendance.raw().sync();
    }
};

Register &TheRegister()
{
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
        if (rows != kMembers)
            state.SkipWithError("not every member was summarised");
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(SummaryOfAllDepartments)->Unit(benchmark::kMillisecond);

void OneMembersMonth(benchmark::State &state)
{
    Register &r = TheRegister();
    const kq::AttendanceRecord record = r.attendance.Read(kMembers / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(kq::SummariseMonth(record, kMonth, kCutoff, kRest, r.remarks));
}
BENCHMARK(OneMembersMonth)->Unit(benchmark::kMicrosecond);
} // namespace
