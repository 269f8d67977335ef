#pragma once

#include "core/records/Calendar.h"
#include "core/records/Result.h"
#include "core/summary/Summary.h"

#include <QString>

#include <vector>

namespace kq {

// What the title rows of a workbook say.
struct WorkbookHeading final
{
    QString orgName;
    AttendanceMonth month;
    int cutoff = 31;
    // The change journal's state the workbook was made from (empty: none).
    QString journalMark;
};

// One worksheet per department, ready to print on A4: a title row with the
// organisation, the department and the attendance period, the column
// headings, one row per member and the totals row. Counts are numbers and
// the rate a percentage cell holding the whole value. The file appears
// whole or not at all.
Status WriteSummaryWorkbook(const QString &path, const std::vector<DepartmentSummary> &summaries,
                            const WorkbookHeading &heading);

// The same rows as CSV (the form `SummaryCsv` gives), written whole or not at
// all.
Status WriteSummaryCsv(const QString &path, const std::vector<DepartmentSummary> &summaries);

// A worksheet name from a department: at most 31 characters, none of
// []:*?/\, not empty, and not one already in `taken` (compared without
// regard to letter case, as spreadsheets do).
QString WorksheetName(const QString &department, const QStringList &taken);

} // namespace kq
