#pragma once

#include "core/summary/Summary.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>

#include <vector>

namespace kq {

// The headings of a summary listing: staff number, name, department, the
// five counts and the rate.
QStringList SummaryHeadings();

// The members of each department and its totals row as CSV: UTF-8 with a
// byte order mark so that spreadsheets take it as such, CR LF, fields quoted
// where they hold a comma, a quote, a line break or spaces at either end;
// texts that a spreadsheet would take for a formula begin with an apostrophe.
QByteArray SummaryCsv(const std::vector<DepartmentSummary> &summaries);
// The same written to `out` block by block, without holding the whole text.
void StreamSummaryCsv(const std::vector<DepartmentSummary> &summaries, QIODevice &out);

} // namespace kq
