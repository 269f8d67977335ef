#pragma once

#include "core/records/Result.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kq {

// One worksheet of texts: the headings in the first row, then the rows.
// Every cell is a text cell and every column is formatted as text, so that
// a spreadsheet keeps "007", "013800000000" and an 18-digit identity number
// as they are, also in the rows a person adds to the sheet later. The file
// appears whole or not at all.
Status WriteTextWorkbook(const QString &path, const QString &sheetName, const QStringList &headings,
                         const std::vector<QStringList> &rows);

} // namespace kq
