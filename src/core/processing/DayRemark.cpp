#include "core/processing/DayRemark.h"

#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Text.h"
#include "core/register/ClosedMonths.h"
#include "core/register/Register.h"

#include <QJsonObject>

namespace kq {

Result<std::int32_t> SaveDayRemark(const QString &dataDir, const RemarkTarget &target, const QString &text,
                                   AttendanceRecord &buffer, const RemarkSaving &saving)
{
    using R = Result<std::int32_t>;
    Result<std::unique_ptr<reg::Register>> opened =
        reg::Register::OpenForWriting(dataDir, {saving.today,
                                                saving.cutoffDay,
                                                saving.prompter,
                                                {},
                                                journal::ThisProcess(QStringLiteral("考勤处理"))});
    if (!opened)
        return R::failure(opened.code(), opened.error());
    reg::Register &reg = **opened;
    // A month the office has signed takes no remark, not even its bytes.
    if (Status s = reg::RequireOpenMonth(dataDir, target.place.month); !s)
        return R::failure(s.error());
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
    const int position = target.place.position;
    const std::int32_t before = buffer.RemarkPointer(position, month);
    buffer.SetRemarkPointer(position, month, *pointer);
    // The remark is the change's reason: a correction it makes ("@上",
    // "@下", "@@") changes the month's figures and needs no other.
    journal::Change change;
    change.what = QStringLiteral("remark");
    change.staff = target.staffKey.isEmpty() ? StripSpaces(buffer.StaffKey()) : target.staffKey;
    change.year = target.place.month.year;
    change.month = month;
    change.position = position;
    change.before =
        QJsonObject{{QStringLiteral("pointer"), before},
                    {QStringLiteral("text"), before > 0 ? reg.Remarks().Read(before) : QString()}};
    change.after =
        QJsonObject{{QStringLiteral("pointer"), *pointer}, {QStringLiteral("text"), NormalizeSpaces(text)}};
    change.reason = NormalizeSpaces(text);
    if (Status s = reg.WriteJournaled(target.recordNo, buffer, change); !s)
        return R::failure(s.error());
    return *pointer;
}

} // namespace kq
