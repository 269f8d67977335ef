#pragma once

#include "core/records/Calendar.h"
#include "core/records/Result.h"

#include <QString>

#include <cstdint>

namespace kq {

class AttendanceRecord;
class Prompter;

// Why a remark was not stored, beside the register's own refusals.
enum class RemarkError {
    MemberMoved, // the member is no longer where the editor found them
};

template <> struct ErrorAreaOf<RemarkError>
{
    static constexpr ErrorArea value = ErrorArea::Remark;
};

// The day a remark goes to: attendance record `recordNo`, found through the
// staff record at `staffRecordNo` whose stripped staff number was
// `staffKey` (0: not checked, for a caller that names the record itself).
struct RemarkTarget final
{
    int recordNo = 0; // below 2: nobody was chosen, a save stores nothing
    int staffRecordNo = 0;
    QString staffKey;
    DayPlace place;
};

// How the save opens the register.
struct RemarkSaving final
{
    QDate today;                  // records of the old program get their years as on this day
    int cutoffDay = 0;            // 0: none are stamped
    Prompter *prompter = nullptr; // offers the mend of an interrupted add's header
};

// Stores a day's remark as the remark editor's Enter does, through the
// register's door: the data directory's lock, a damaged register refused,
// the files as the directory names them now. The member must still be
// where `target` found them, else nothing is written. The text with its
// spaces normalised is appended to the remarks file, and its pointer put on
// the day, in `buffer` and on the disk. A month that still holds another
// year's days is started afresh first, the old year's file kept. Gives the
// pointer stored.
Result<std::int32_t> SaveDayRemark(const QString &dataDir, const RemarkTarget &target, const QString &text,
                                   AttendanceRecord &buffer, const RemarkSaving &saving = {});

} // namespace kq
