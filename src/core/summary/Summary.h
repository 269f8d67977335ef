#pragma once

#include "core/processing/MonthDays.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/DayStatus.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kq {

// Punch places of a working day: two per half day, so that vacancies equal
// the missing punches and a month of perfect attendance rates 100%.
inline constexpr int kWorkingDayBase = 4;

// The five counts of a member's month (or of a day, or of a department). They
// are whole numbers; vacancy can fall below zero through punches on rest days.
struct MonthTotals final
{
    double normal = 0;
    double late = 0;
    double early = 0;
    double vacancy = 0;
    double absence = 0;

    MonthTotals &operator+=(const MonthTotals &other);
    friend bool operator==(const MonthTotals &, const MonthTotals &) = default;
};

// One day's counts from its flags, after any correction.
MonthTotals CountDay(const DayFlags &flags, bool restDay);
// One day's counts with its remark's correction applied; a future day, and
// today while it is under way, count nothing.
MonthTotals CountDay(const AttendanceDay &day);

// The same straight from a day's status word (its flags are bits 0 to 9),
// without building the flags: what the summaries of many members count by.
MonthTotals CountWord(std::int32_t word, Correction correction, bool restDay);

MonthTotals SummariseMonth(const std::vector<AttendanceDay> &days);
// A day after today has no status yet and counts nothing, so the month
// under way shows no vacancies for the days still to come; nor does today
// before its last punch window has closed.
MonthTotals SummariseMonth(const AttendanceRecord &record, AttendanceMonth month, int cutoff,
                           const RestDayRule &rest, const RemarksFile &remarks, const AsOf &asOf = {});

// (normal + late + early + absence) / (normal + late + early + vacancy +
// 2 absence) * 100; nothing when the denominator is not positive.
std::optional<double> AttendanceRate(const MonthTotals &totals);

// A count or rate in the general form: at most 15 significant digits, no
// trailing zeros, no thousands separator (12, -4, 87.5, 66.6666666666667).
QString NumberText(double value);
// The rate as a person reads it: one decimal, rounded half up on the exact
// ratio of the counts, a trailing ".0" dropped ("97.8", "100", "50");
// nothing when the rate is undefined. Files meant for other programs keep
// the full value of AttendanceRate.
std::optional<QString> ShownRate(const MonthTotals &totals);
// The rate as the summary shows it: the shown rate and "%", or "0" when the
// rate is undefined.
QString RateText(const MonthTotals &totals);

// The caption of the department totals row.
inline const QString kDepartmentTotalsCaption = QStringLiteral("部门月计");

// One member row of a department's summary.
struct SummaryRow final
{
    int staffRecordNo = 0; // where the staff record lies
    int recordNo = 0;      // its RecordNo: the attendance record summed
    QString staffNumber;   // stripped
    QString name; // as shown: whole where the attendance record keeps it, else as stored, padding included
    QString department; // stripped
    // Nothing when the RecordNo lies outside 2 to the last record number.
    std::optional<MonthTotals> totals;
};

struct DepartmentSummary final
{
    QString department;
    std::vector<SummaryRow> rows;
    MonthTotals totals; // over every row that has totals
};

// Staff records 2 to `lastRecordNo` in order; element i is record i + 2.
std::vector<StaffRecord> ReadStaffRecords(const StaffFile &file, int lastRecordNo);

// The departments in the order of their first appearance, each once, empty
// ones left out; deleted records are not skipped, so a department whose
// members are all deleted is still listed.
QStringList DepartmentsOf(const std::vector<StaffRecord> &records);

// A department's members (deleted ones skipped) with their month counts and
// the department's totals; the days `asOf` does not count are left out.
DepartmentSummary SummariseDepartment(const QString &department, const std::vector<StaffRecord> &records,
                                      int lastRecordNo, const AttendanceFile &attendance,
                                      const RemarksFile &remarks, AttendanceMonth month, int cutoff,
                                      const RestDayRule &rest, const AsOf &asOf = {});
// The same for several departments in one pass over the register, in the
// order of `departments`.
std::vector<DepartmentSummary>
SummariseDepartments(const QStringList &departments, const std::vector<StaffRecord> &records,
                     int lastRecordNo, const AttendanceFile &attendance, const RemarksFile &remarks,
                     AttendanceMonth month, int cutoff, const RestDayRule &rest, const AsOf &asOf = {});

// The same read straight from the staff file in blocks, holding neither the
// register nor the attendance file: what the reports call on large registers.
QStringList DepartmentsOf(const StaffFile &file, int lastRecordNo);
std::vector<DepartmentSummary> SummariseDepartments(const QStringList &departments, const StaffFile &staff,
                                                    int lastRecordNo, const AttendanceFile &attendance,
                                                    const RemarksFile &remarks, AttendanceMonth month,
                                                    int cutoff, const RestDayRule &rest,
                                                    const AsOf &asOf = {});
// Every department of the register, as DepartmentsOf lists them, in one pass
// over the staff file; or, with `only`, that department alone, and nothing
// when no staff record names it (deleted ones count, as for DepartmentsOf).
std::optional<std::vector<DepartmentSummary>>
SummariseRegister(const std::optional<QString> &only, const StaffFile &staff, int lastRecordNo,
                  const AttendanceFile &attendance, const RemarksFile &remarks, AttendanceMonth month,
                  int cutoff, const RestDayRule &rest, const AsOf &asOf = {});

} // namespace kq
