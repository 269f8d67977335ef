#pragma once

#include "core/records/Result.h"
#include "core/summary/Detail.h"
#include "export/SummaryExport.h"

#include <QString>

#include <vector>

namespace kq {

// One worksheet per department, ready to print on A4 landscape fitted to
// the page's width with the heading rows repeated on every page: the title
// rows (the organisation, the department, the attendance month with its
// dates, and the closed-month mark where it applies), a column per day
// under its date and weekday, a row per member with the staff number and
// the marks as text and the counts as numbers (the rate a percentage), the
// department's totals, the remarks and the legend of the marks. A day a
// remark corrected is shaded and its marks end in "*". The file appears
// whole or not at all.
Status WriteDetailWorkbook(const QString &path, const std::vector<DepartmentDetail> &details,
                           const WorkbookHeading &heading);

// The same rows as CSV (the form `DetailCsv` gives), written whole or not at
// all.
Status WriteDetailCsv(const QString &path, const std::vector<DepartmentDetail> &details);

} // namespace kq
