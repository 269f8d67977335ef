#include "core/processing/DayRemark.h"

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Text.h"
#include "core/register/Register.h"

namespace kq {

Result<std::int32_t> SaveDayRemark(const QString &dataDir, const RemarkTarget &target, const QString &text,
                                   AttendanceRecord &buffer, const RemarkSaving &saving)
{
    using R = Result<std::int32_t>;
    Result<std::unique_ptr<reg::Register>> opened =
        reg::Register::OpenForWriting(dataDir, {saving.today, saving.cutoffDay, saving.prompter, {}});
    if (!opened)
        return R::failure(opened.code(), opened.error());
    reg::Register &reg = **opened;
    // Looked at again under the lock: a compaction from another program may
    // have given the record to somebody else since the editor opened.
    if (target.staffRecordNo >= 2) {
        const StaffRecord member = reg.Staff().Read(target.staffRecordNo);
        if (target.staffRecordNo > reg.Staff().LastRecordNo() || member.recordNo != target.recordNo ||
            member.Key() != target.staffKey)
            return R::failure(
                RemarkError::MemberMoved,
                QStringLiteral("该职工的记录已经变动，备注没有保存。请重新输入工号后再写备注。"));
    }
    const int month = target.place.month.index;
    buffer = reg.Attendance().Read(target.recordNo);
    const Result<std::int32_t> pointer = reg.Remarks().Append(NormalizeSpaces(text));
    if (!pointer)
        return R::failure(pointer.error());
    if (Status s =
            reg.Attendance().PrepareMonthForWrite(buffer, target.recordNo, month, target.place.month.year);
        !s)
        return R::failure(s.error());
    buffer.SetRemarkPointer(target.place.position, month, *pointer);
    if (Status s = reg.Attendance().Write(target.recordNo, buffer); !s)
        return R::failure(s.error());
    return *pointer;
}

} // namespace kq
