#pragma once

#include "core/ports/PrintTarget.h"
#include "core/records/Calendar.h"
#include "core/summary/Summary.h"

#include <QDate>
#include <QString>

namespace kq {

inline constexpr int kSheetRowsPerPage = 20;
// The page layout in twips; it fits A4 and Letter paper.
inline constexpr double kSheetWidth = 10905;
inline constexpr double kSheetHeight = 15600;

// What the head of every page of the sheet says besides the department.
struct SheetHeading final
{
    QString orgName;
    QString userSerial;
    QDate printDate;
    AttendanceMonth month;
    int cutoff = 31;
    // The change journal's state the sheet was made from (empty: none).
    QString journalMark;
};

// The rate as the sheet prints it: always with "%", "0%" when undefined.
QString SheetRateText(const std::optional<MonthTotals> &totals);

// The print job's name: what the department's month is, so that a queue
// of sheets can be told apart.
QString SheetJobName(const QString &department, AttendanceMonth month);

// The department's summary sheet, 20 members a page: the organisation line,
// the department, the attendance month with its dates, the date of
// printing, the ruled table, the signature line and "第 N 页 共 M 页". The
// department's totals ("部门月计") follow the last member; when that
// member fills the last row of a page, on a page of their own. A
// department without members gives one page with the totals alone.
PrintDocument BuildSummarySheet(const DepartmentSummary &summary, const SheetHeading &heading);

} // namespace kq
