#include "core/processing/DayRemark.h"

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Text.h"

namespace kq {

Result<std::int32_t> SaveDayRemark(AttendanceFile &file, RemarksFile &remarks, AttendanceRecord &buffer,
                                   int recordNo, const DayPlace &place, const QString &text)
{
    using R = Result<std::int32_t>;
    const int month = place.month.index;
    buffer = file.Read(recordNo);
    const Result<std::int32_t> pointer = remarks.Append(NormalizeSpaces(text));
    if (!pointer)
        return R::failure(pointer.error());
    if (Status s = file.PrepareMonthForWrite(buffer, month, place.month.year); !s)
        return R::failure(s.error());
    buffer.SetRemarkPointer(place.position, month, *pointer);
    if (Status s = file.Write(recordNo, buffer); !s)
        return R::failure(s.error());
    return *pointer;
}

} // namespace kq
