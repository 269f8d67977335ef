#pragma once

#include "core/ports/PrintTarget.h"
#include "core/summary/Detail.h"
#include "core/summary/SummarySheet.h"

namespace kq {

// The detail sheet is laid out on A4 landscape, in twips.
inline constexpr double kDetailWidth = 16838;
inline constexpr double kDetailHeight = 11906;
inline constexpr int kDetailRowsPerPage = 28;

// The print job's name of a department's detail.
QString DetailJobName(const QString &department, AttendanceMonth month);

// The department's detail on A4 landscape pages of 28 members: the
// organisation, the department, the attendance month with its dates, the
// date of printing, the closed-month mark where the month is closed, the
// ruled table (a column per day under its date and weekday, rest days'
// headings shaded, corrected days' cells shaded), the department's totals
// after the last member, the remarks after them (on pages of their own
// when they do not fit), and on every page the legend of the marks, the
// signature line and "第 N 页 共 M 页".
PrintDocument BuildDetailSheet(const DepartmentDetail &detail, const SheetHeading &heading);

} // namespace kq
