#pragma once

// What the workbooks written here share; included by kq_export's own files
// only, so that libxlsxwriter stays behind them.

#include "core/records/Result.h"

#include <QString>

#include <xlsxwriter.h>

#include <functional>

namespace kq {

// Writes a workbook under a temporary name beside `path`, and moves it over
// `path` once the library closed it: the file appears whole or not at all.
// `fill` adds the worksheets; a workbook left without one gets an empty one.
Status WriteWorkbookFile(const QString &path, const std::function<void(lxw_workbook *book)> &fill);

// A format in the sheets' font (宋体), centred vertically.
lxw_format *AddFormat(lxw_workbook *book, double size, bool bold, bool border, uint8_t align,
                      const char *numberFormat = nullptr);

// A text cell, or a blank one with the format for the empty text.
void WriteTextCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text,
                   lxw_format *format);

} // namespace kq
