#include "core/summary/Summary.h"

#include "core/records/Text.h"

#include <QHash>
#include <QSet>

namespace kq {

MonthTotals &MonthTotals::operator+=(const MonthTotals &other)
{
    normal += other.normal;
    late += other.late;
    early += other.early;
    vacancy += other.vacancy;
    absence += other.absence;
    return *this;
}

MonthTotals CountDay(const DayFlags &flags, bool restDay)
{
    const auto f = [&flags](int i) { return static_cast<double>(flags[static_cast<size_t>(i)]); };
    MonthTotals t;
    t.normal = f(1) + f(3) + f(5) + f(7);
    t.late = f(2) + f(6);
    t.early = f(4) + f(8);
    t.absence = f(9) + f(10);
    double punches = 0;
    for (int i = 1; i <= 8; ++i)
        punches += f(i);
    t.vacancy = (restDay ? 0 : kWorkingDayBase) - punches - 2 * t.absence;
    return t;
}

MonthTotals CountDay(const AttendanceDay &day)
{
    if (day.future)
        return {};
    return CountDay(ApplyCorrection(day.status.flags, day.correction), day.restDay);
}

MonthTotals SummariseMonth(const std::vector<AttendanceDay> &days)
{
    MonthTotals totals;
    for (const AttendanceDay &day : days)
        totals += CountDay(day);
    return totals;
}

MonthTotals SummariseMonth(const AttendanceRecord &record, AttendanceMonth month, int cutoff,
                           const RestDayRule &rest, const RemarksFile &remarks, const QDate &today)
{
    return SummariseMonth(ReadAttendanceMonth(record, month, cutoff, rest, remarks, today));
}

std::optional<double> AttendanceRate(const MonthTotals &t)
{
    const double denominator = t.normal + t.late + t.early + t.vacancy + 2 * t.absence;
    if (denominator <= 0)
        return std::nullopt;
    return (t.normal + t.late + t.early + t.absence) / denominator * 100;
}

QString NumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // never "-0"
    return QString::number(value, 'g', 15);
}

QString RateText(const MonthTotals &totals)
{
    const std::optional<double> rate = AttendanceRate(totals);
    return rate ? NumberText(*rate) + u'%' : QStringLiteral("0");
}

std::vector<StaffRecord> ReadStaffRecords(const StaffFile &file, int lastRecordNo)
{
    std::vector<StaffRecord> records;
    if (lastRecordNo >= 2)
        records.reserve(static_cast<size_t>(lastRecordNo - 1));
    for (int n = 2; n <= lastRecordNo; ++n)
        records.push_back(file.Read(n));
    return records;
}

QStringList DepartmentsOf(const std::vector<StaffRecord> &records)
{
    QStringList departments;
    QSet<QString> seen;
    for (const StaffRecord &record : records) {
        const QString department = StripSpaces(record.department);
        if (!department.isEmpty() && !seen.contains(department)) {
            seen.insert(department);
            departments.append(department);
        }
    }
    return departments;
}

DepartmentSummary SummariseDepartment(const QString &department, const std::vector<StaffRecord> &records,
                                      int lastRecordNo, const AttendanceFile &attendance,
                                      const RemarksFile &remarks, AttendanceMonth month, int cutoff,
                                      const RestDayRule &rest, const QDate &today)
{
    return SummariseDepartments({department}, records, lastRecordNo, attendance, remarks, month, cutoff, rest,
                                today)
        .front();
}

std::vector<DepartmentSummary> SummariseDepartments(const QStringList &departments,
                                                    const std::vector<StaffRecord> &records, int lastRecordNo,
                                                    const AttendanceFile &attendance,
                                                    const RemarksFile &remarks, AttendanceMonth month,
                                                    int cutoff, const RestDayRule &rest, const QDate &today)
{
    std::vector<DepartmentSummary> summaries(static_cast<size_t>(departments.size()));
    QHash<QString, size_t> indexOf;
    for (qsizetype i = 0; i < departments.size(); ++i) {
        summaries[static_cast<size_t>(i)].department = StripSpaces(departments[i]);
        indexOf.insert(summaries[static_cast<size_t>(i)].department, static_cast<size_t>(i));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const StaffRecord &record = records[i];
        const auto it = indexOf.constFind(StripSpaces(record.department));
        if (it == indexOf.cend() || record.IsDeleted())
            continue;
        DepartmentSummary &summary = summaries[*it];
        SummaryRow row;
        row.staffRecordNo = static_cast<int>(i) + 2;
        row.recordNo = record.recordNo;
        row.staffNumber = record.Key();
        row.name = record.name;
        row.department = summary.department;
        if (row.recordNo >= 2 && row.recordNo <= lastRecordNo) {
            const AttendanceRecord pair = attendance.Read(row.recordNo);
            row.name = ShownName(record, pair);
            row.totals = SummariseMonth(pair, month, cutoff, rest, remarks, today);
            summary.totals += *row.totals;
        }
        summary.rows.push_back(std::move(row));
    }
    return summaries;
}

} // namespace kq
