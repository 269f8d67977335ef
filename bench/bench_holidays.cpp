// Importing a large calendar file into a large calendar: the time grows with
// the number of dates, not with its square.
#include "core/records/Holidays.h"

#include <benchmark/benchmark.h>

namespace {

// `count` dates from `first`, each other one, as a file would hold them.
kq::HolidayCalendar Dates(const QDate &first, int count)
{
    QByteArray bytes = "# 导入测试\n";
    for (int i = 0; i < count; ++i)
        bytes += kq::HolidayDateText(first.addDays(2 * i)).toUtf8() + " off 假日\n";
    const kq::Result<kq::HolidayCalendar> parsed = kq::HolidayCalendar::Parse(bytes, QStringLiteral("bench"));
    return parsed ? *parsed : kq::HolidayCalendar();
}

void BM_ImportHolidays(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    // The file's dates fall between the calendar's.
    const kq::HolidayCalendar into = Dates(QDate(1950, 1, 1), count);
    const kq::HolidayCalendar from = Dates(QDate(1950, 1, 2), count);
    for (auto _ : state) {
        kq::HolidayCalendar calendar = into;
        benchmark::DoNotOptimize(kq::ImportHolidays(calendar, from));
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_ImportHolidays)
    ->RangeMultiplier(2)
    ->Range(10000, 80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
