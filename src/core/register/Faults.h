#pragma once

#include "core/records/Result.h"

#include <QString>

namespace kq::reg {

// Every kind of fault the register's check knows, in one list: the writers'
// refusals and `kqctl check` name them alike. The first group damages the
// pairing of staff and attendance records: every writer refuses while one
// is there. The second is worth a look but harms no writer.
enum class RegisterError {
    Unreadable,
    SizeNotWhole,
    AttendanceMissing,
    KeyMismatch,
    RecordNoMismatch,
    HeaderInvalid,
    HeaderBelowPairs,
    HeaderBeyondEnd,
    StaffFileShort,
    AttendanceWithoutStaff,
    StaffNumberMissing,
    JournalEndDamaged,
    ClosedMonthsDamaged,
    CompactionBroken,

    RecordBeyondHeader,
    EmptyRecord,
    DeletedPending,
    DuplicateStaffNumber,
    DeletedMarkMismatch,
    AttendanceKeyEmpty,
    BitsAbove9,
    RemarkOutsideFile,
    YearStampInvalid,
    YearMarkerMissing,
    CompactionPending,
    CompactionLeftover,
    ArchiveLeftover,
    ParameterFileSize,
    JournalBroken,
    JournalNotApplied,
};

// The kind's stable English name, as kqctl shows it ("header_below_pairs").
QString RegisterErrorName(RegisterError error);
// Whether a writer refuses while a fault of this kind is there.
bool BlocksWriting(RegisterError error);

// One fault found in a data directory.
struct RegisterFault final
{
    QString file; // RD_XX.DAT, KQ_JL.DAT ...
    qint64 record = 0;
    QString code;    // RegisterErrorName(error)
    QString message; // what is wrong and what to do
    bool mendable = false;
    RegisterError error = RegisterError::Unreadable;
};

} // namespace kq::reg

template <> struct kq::ErrorAreaOf<kq::reg::RegisterError>
{
    static constexpr ErrorArea value = ErrorArea::Register;
};
