/*
 * Expands one stored attendance month into a dated AttendanceDay per position, carrying the
 * rest-day facts, the stored word, its status as far as AsOf allows, and any remark with the
 * correction its prefix names.
 */
#include "core/processing/MonthDays.h"

namespace kq {

std::vector<AttendanceDay> ReadAttendanceMonth(const AttendanceRecord &record, AttendanceMonth month,
                                               int cutoff, const RestDayRule &rest,
                                               const RemarksFile &remarks, const AsOf &asOf)
{
    std::vector<AttendanceDay> days;
    const int length = MonthLength(month, cutoff);
    const QDate first = MonthStart(month, cutoff);
    days.reserve(static_cast<size_t>(length));
    for (int position = 1; position <= length; ++position) {
        AttendanceDay day;
        // Position 1 is the month's start date, so position 5 falls four days after it.
        day.date = first.addDays(position - 1);
        day.position = position;
        day.weekday = WeekdayOf(day.date);
        day.restDay = rest.IsRestDay(day.date);
        day.holiday = rest.Holiday(day.date);
        day.word = record.StatusWordFor(position, month.index, month.year);
        // A future day keeps the default empty status; an under-way rest day decodes its stored
        // word unchanged.
        const AsOf::Standing standing = asOf.StandingOf(day.date);
        day.future = standing == AsOf::Standing::NotYet;
        day.underWay = standing == AsOf::Standing::UnderWay;
        // Nobody is expected on a rest day: nothing is foreseen for it.
        if (day.underWay && !day.restDay)
            day.status = DecodeDayStatus(asOf.Foreseen(day.word));
        else if (!day.future)
            day.status = DecodeDayStatus(day.word);
        // Only a positive pointer is read; an empty remark text still sets hasRemark and gives
        // Correction::None.
        const std::int32_t pointer = record.RemarkPointerFor(position, month.index, month.year);
        if (pointer > 0) {
            day.hasRemark = true;
            day.remark = remarks.Read(pointer);
            day.correction = CorrectionOf(day.remark);
        }
        days.push_back(std::move(day));
    }
    return days;
}

} // namespace kq
