#pragma once

#include "core/records/Calendar.h"
#include "core/records/Result.h"

#include <QString>

#include <cstdint>

namespace kq {

class AttendanceFile;
class AttendanceRecord;
class RemarksFile;

// Stores a day's remark as the remark editor's Enter does: the text with its
// spaces normalised is appended to the remarks file, and its pointer is put
// on day `place` of attendance record `recordNo` (read into `buffer`), which
// is written back. A month that still holds another year's days is started
// afresh first, the old year's file kept. Gives the pointer stored.
Result<std::int32_t> SaveDayRemark(AttendanceFile &file, RemarksFile &remarks, AttendanceRecord &buffer,
                                   int recordNo, const DayPlace &place, const QString &text);

} // namespace kq
