#pragma once

#include "core/processing/MonthDays.h"
#include "core/summary/Summary.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kq {

// The daily detail report (考勤明细表): a department's attendance month with
// a row per member, a column per day and a short mark in each cell, the
// counts and the rate at the row's end and the remarks listed below. Built
// from the same reading of the month as the summary, so its counts are the
// summary's.

// The marks of a half day, and of a whole day off.
inline const QString kMarkOnTime = QStringLiteral("√");
inline const QString kMarkLate = QStringLiteral("迟");
inline const QString kMarkEarly = QStringLiteral("早");
inline const QString kMarkMissing = QStringLiteral("缺");
inline const QString kMarkAbsent = QStringLiteral("×");
inline const QString kMarkRest = QStringLiteral("休");
inline const QString kMarkHoliday = QStringLiteral("节");
inline const QString kMarkNotYet = QStringLiteral("·");
// Follows the marks of a day whose remark corrected it, where a report
// cannot shade the cell.
inline const QString kMarkCorrected = QStringLiteral("*");

// The marks and what they mean, in the order a legend lists them.
std::vector<std::pair<QString, QString>> DetailLegend();

// One day of the month as its column heading shows it.
struct DetailDay final
{
    QDate date;
    int weekday = 0; // 0 = Sunday
    bool restDay = false;
    bool holiday = false; // a day off of the holiday calendar
};

struct DetailCell final
{
    // The morning's mark and the afternoon's ("√√", "迟缺", "××"); one
    // mark for a day off without punches ("休", "节") and for a day that
    // has not come or is under way ("·").
    QString marks;
    bool corrected = false; // a remark corrected the day
};

struct DetailRow final
{
    QString staffNumber;           // stripped
    QString name;                  // as shown (NormalizeSpaces applied)
    std::vector<DetailCell> cells; // one per day of the month; empty when there is nothing to read
    std::optional<MonthTotals> totals;
};

struct DetailRemark final
{
    QString staffNumber;
    QString name;
    QDate date;
    QString text;
};

// What a closed month's papers say about its close: when, and the first
// characters of the journal's chain at that moment. Nothing makes a month
// closed yet; the report carries the place for it.
struct MonthClose final
{
    QDate closedOn;
    QString chainHead;
};

struct DepartmentDetail final
{
    QString department;
    AttendanceMonth month;
    std::vector<DetailDay> days;
    std::vector<DetailRow> rows;
    MonthTotals totals;
    std::vector<DetailRemark> remarks; // by member, then by day
    std::optional<MonthClose> closed;
};

// The marks of one day of a member's month.
DetailCell DetailCellOf(const AttendanceDay &day);

// The detail of the members of `summary` (as SummariseRegister gave them):
// each member's month read from `attendance` and `remarks`. Each row's
// counts are those of its days, and so the summary's.
DepartmentDetail DetailOf(const DepartmentSummary &summary, const AttendanceFile &attendance,
                          const RemarksFile &remarks, AttendanceMonth month, int cutoff,
                          const RestDayRule &rest, const AsOf &asOf = {});

// Every department of the register, or only `only` (nothing when no staff
// record names it), as SummariseRegister chooses them.
std::optional<std::vector<DepartmentDetail>>
DetailRegister(const std::optional<QString> &only, const StaffFile &staff, int lastRecordNo,
               const AttendanceFile &attendance, const RemarksFile &remarks, AttendanceMonth month,
               int cutoff, const RestDayRule &rest, const AsOf &asOf = {});

// A weekday as a column heading writes it: 日 一 二 三 四 五 六.
QString WeekdayMark(int weekday);

// A cell as text for a file that cannot shade it: the marks, and "*" when a
// remark corrected the day.
QString MarkText(const DetailCell &cell);

// A day's column heading in a file: month and day ("3-1").
QString DayHeading(const DetailDay &day);

// A member's remarks in one field: "3-5 @上 忘带卡；3-9 ...".
QString RemarksText(const DepartmentDetail &detail, const QString &staffNumber);

// The departments' details as CSV, written as the summary's CSV is (UTF-8
// with a byte order mark, CR LF, formulas neutralised): the department,
// the staff number, the name, a column per day of the first department's
// month, the counts, the rate and the member's remarks; each department's
// totals after its members.
QByteArray DetailCsv(const std::vector<DepartmentDetail> &details);

} // namespace kq
