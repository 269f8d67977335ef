/*
 * Maps each RegisterError to the stable snake_case name stored in a fault's code and shown by
 * kqctl. It also splits the kinds into those that stop writers and those that do not. The split
 * relies only on the order of the enum's declaration.
 */
#include "core/register/Faults.h"

namespace kq::reg {

QString RegisterErrorName(RegisterError error)
{
    // The switch has no default, so a compiler that checks switches can warn when a new kind is
    // added without a name.
    switch (error) {
    case RegisterError::Unreadable:
        return QStringLiteral("unreadable");
    case RegisterError::SizeNotWhole:
        return QStringLiteral("size_not_whole");
    case RegisterError::AttendanceMissing:
        return QStringLiteral("attendance_missing");
    case RegisterError::KeyMismatch:
        return QStringLiteral("key_mismatch");
    case RegisterError::RecordNoMismatch:
        return QStringLiteral("record_no_mismatch");
    case RegisterError::HeaderInvalid:
        return QStringLiteral("header_invalid");
    case RegisterError::HeaderBelowPairs:
        return QStringLiteral("header_below_pairs");
    case RegisterError::HeaderBeyondEnd:
        return QStringLiteral("header_beyond_end");
    case RegisterError::StaffFileShort:
        return QStringLiteral("staff_file_short");
    case RegisterError::AttendanceWithoutStaff:
        return QStringLiteral("attendance_without_staff");
    case RegisterError::StaffNumberMissing:
        return QStringLiteral("staff_number_missing");
    case RegisterError::JournalEndDamaged:
        return QStringLiteral("journal_end_damaged");
    case RegisterError::ClosedMonthsDamaged:
        return QStringLiteral("closed_months_damaged");
    case RegisterError::CompactionBroken:
        return QStringLiteral("compaction_broken");
    case RegisterError::RecordBeyondHeader:
        return QStringLiteral("record_beyond_header");
    case RegisterError::EmptyRecord:
        return QStringLiteral("empty_record");
    case RegisterError::DeletedPending:
        return QStringLiteral("deleted_pending");
    case RegisterError::DuplicateStaffNumber:
        return QStringLiteral("duplicate_staff_number");
    case RegisterError::DeletedMarkMismatch:
        return QStringLiteral("deleted_mark_mismatch");
    case RegisterError::AttendanceKeyEmpty:
        return QStringLiteral("attendance_key_empty");
    case RegisterError::BitsAbove9:
        return QStringLiteral("bits_above_9");
    case RegisterError::RemarkOutsideFile:
        return QStringLiteral("remark_outside_file");
    case RegisterError::YearStampInvalid:
        return QStringLiteral("year_stamp_invalid");
    case RegisterError::YearMarkerMissing:
        return QStringLiteral("year_marker_missing");
    case RegisterError::CompactionPending:
        return QStringLiteral("compaction_pending");
    case RegisterError::CompactionLeftover:
        return QStringLiteral("compaction_leftover");
    case RegisterError::ArchiveLeftover:
        return QStringLiteral("archive_leftover");
    case RegisterError::ParameterFileSize:
        return QStringLiteral("parameter_file_size");
    case RegisterError::JournalBroken:
        return QStringLiteral("journal_broken");
    case RegisterError::JournalNotApplied:
        return QStringLiteral("journal_not_applied");
    }
    // Reached only for a value that matches no enumerator, such as one cast from an integer; it
    // then gives an empty name.
    return {};
}

bool BlocksWriting(RegisterError error)
{
    // Every kind declared up to CompactionBroken blocks. For example, HeaderInvalid is the sixth
    // kind and blocks, while RecordBeyondHeader comes just after CompactionBroken and does not. A
    // new kind inserted above CompactionBroken therefore blocks writers.
    return error <= RegisterError::CompactionBroken;
}

} // namespace kq::reg
