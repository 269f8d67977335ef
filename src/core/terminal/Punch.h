#pragma once

#include "core/processing/AsOf.h"
#include "core/records/Calendar.h"
#include "core/records/CardFrame.h"
#include "core/records/FileNames.h"
#include "core/records/Result.h"
#include "core/records/Rgb.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace kq {

class AttendanceFile;
class AttendanceRecord;
struct PunchKind;

enum class PunchResult { Recorded, Duplicate };

// How a punch's changed record reaches the disk, given the day's status
// word before and after it: the register's door journals the change first.
// Without one the record is written as it is.
using PunchWriter = std::function<Status(int recordNo, const AttendanceRecord &record, std::int32_t before,
                                         std::int32_t after)>;

// Files one punch of `kind` for today in attendance record `recordNo`, read
// into `buffer`. A kind already set today is refused and nothing is
// written; otherwise the bit is added and the record is on the disk when
// this returns. A month that still holds another year's days is started
// afresh first, the old year's file kept.
Result<PunchResult> RecordPunch(AttendanceFile &file, AttendanceRecord &buffer, int recordNo,
                                const DayPlace &today, const PunchKind &kind, const PunchWriter &write = {});

// One day cell of the presence board.
struct BoardCell final
{
    bool coloured = false;
    Rgb back;
    Rgb fore;
    QString tooltip;
};
using Board = std::array<BoardCell, 42>;

// A member's attendance month on the calendar grid: green for punches on
// time, red for late, early and missing ones, blue for absences; rest days
// greyed. Days after today keep the grid's colours; today, while `asOf`
// has it under way, shows its punches still ahead as made on time.
Board BuildBoard(const AttendanceRecord &record, const MonthGrid &grid, const RestDayRule &rest,
                 const AsOf &asOf);

} // namespace kq
