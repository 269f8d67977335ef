#pragma once

#include "core/processing/AsOf.h"
#include "core/processing/Corrections.h"
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/DayStatus.h"
#include "core/records/Remarks.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kq {

// One day of a member's attendance month as every reader sees it.
struct AttendanceDay final
{
    QDate date;
    int position = 0; // 1 = the month's first day
    int weekday = 0;  // 0 = Sunday
    bool restDay = false;
    std::int32_t word = 0;
    // After today: no status yet. The status is then empty (no flags, no
    // missing punches, no text) and the day counts nothing.
    bool future = false;
    // Today before its last punch window has closed: it counts nothing, and
    // on a working day its status shows the punches still to come as made
    // on time.
    bool underWay = false;
    DayStatus status; // decoded word as shown, uncorrected
    // What the calendar names the day, if anything.
    std::optional<HolidayEntry> holiday;
    bool hasRemark = false; // the pointer is positive, even for an empty text
    QString remark;
    Correction correction = Correction::None;
};

// The days of attendance month `month` in `record`: positions 1 to the
// month's length, weekdays from the real calendar, rest days by `rest`. A
// month stamped with another year reads as empty. Days after today are
// future days, today is under way as `asOf` says. `cutoff` must be 1 or
// more.
std::vector<AttendanceDay> ReadAttendanceMonth(const AttendanceRecord &record, AttendanceMonth month,
                                               int cutoff, const RestDayRule &rest,
                                               const RemarksFile &remarks, const AsOf &asOf = {});

} // namespace kq
