#pragma once

#include <QString>

namespace kq {

// One CSV field: quoted where it holds a comma, a quote, a line break or
// spaces at either end (which spreadsheets would otherwise drop).
QString CsvField(const QString &text);

// A text cell that a spreadsheet would take for a formula (= + - @, a tab
// or a carriage return, or a full-width ＝ ＋ － ＠ first) gets a leading
// apostrophe, which spreadsheets show as text; the imports take one such
// apostrophe off again. Numbers are never passed through it: a negative
// count is a number, not a formula.
QString NeutraliseFormula(const QString &cell);
QString RestoreFormula(const QString &cell);

} // namespace kq
