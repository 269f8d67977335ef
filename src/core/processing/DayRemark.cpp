#include "core/processing/DayRemark.h"

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Text.h"
#include "core/staff/RegisterGuard.h"

namespace kq {

Result<std::int32_t> SaveDayRemark(AttendanceFile &file, RemarksFile &remarks, AttendanceRecord &buffer,
                                   int recordNo, const DayPlace &place, const QString &text)
{
    using R = Result<std::int32_t>;
    const int month = place.month.index;
    // The remark editor is a writer like any other: never beside another
    // program's writes, never onto a damaged register.
    staff::DataLock lock(file.DataDir());
    if (lock.Take() != InstanceLock::Outcome::Taken)
        return R::failure(lock.Refusal().code(), lock.Message());
    if (Status s = staff::RequireSoundRegister(file.DataDir()); !s)
        return R::failure(s.code(), s.error());
    buffer = file.Read(recordNo);
    const Result<std::int32_t> pointer = remarks.Append(NormalizeSpaces(text));
    if (!pointer)
        return R::failure(pointer.error());
    if (Status s = file.PrepareMonthForWrite(buffer, recordNo, month, place.month.year); !s)
        return R::failure(s.error());
    buffer.SetRemarkPointer(place.position, month, *pointer);
    if (Status s = file.Write(recordNo, buffer); !s)
        return R::failure(s.error());
    return *pointer;
}

} // namespace kq
