#include "core/terminal/PunchRules.h"

#include "core/records/Attendance.h"
#include "core/records/Staff.h"

namespace kq {

Result<PunchPlan> CheckPunch(const staff::StaffNumberIndex &index, const StaffFile &staff,
                             const AttendanceFile &attendance, const Schedule &schedule, int cutoffDay,
                             const QString &number, const QDate &date, int secondsOfDay, const QDate &today)
{
    using R = Result<PunchPlan>;
    const Result<staff::PunchMember> member = staff::LookUpPunchMember(index, staff, number);
    if (!member)
        return R::failure(member.code(), member.error());
    const std::optional<PunchKind> kind = ClassifyNow(schedule, secondsOfDay);
    if (!kind)
        return R::failure(PunchError::OutsideWindow, QStringLiteral("不在任何打卡时段内"));
    // A month of a later year would push this year's month aside.
    if (today.isValid() && date > today)
        return R::failure(PunchError::FutureDate,
                          QStringLiteral("日期在今天（%1）之后").arg(ShortDate(today)));
    const DayPlace place = PlaceOf(date, cutoffDay);
    if (const int stamped = attendance.Read(member->attendanceRecord).YearOf(place.month.index);
        stamped > place.month.year)
        return R::failure(PunchError::Superseded,
                          QStringLiteral("%1月的考勤已记为 %2 年，不再写入 %3 年的打卡")
                              .arg(place.month.index)
                              .arg(stamped)
                              .arg(place.month.year));
    return PunchPlan{*member, *kind, place};
}

} // namespace kq
