/*
 * Checks punches taken by other devices before they are filed, and rehearses a run of them without
 * writing. CheckPunch applies the lookup, window, date, year and superseded checks in that order
 * and returns a plan. PunchRehearsal::Play replays plans against the file together with the
 * changes earlier plays made to each attendance record. Along the way it collects the years whose
 * archive copy filing would create.
 */
#include "core/terminal/PunchRules.h"

#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Staff.h"

#include <QFile>

namespace kq {

namespace {
// CheckPunch and Play both refuse a month already stamped with a later year through this one
// message.
Result<PunchPlan> Superseded(const AttendanceMonth &month, int stamped)
{
    return Result<PunchPlan>::failure(PunchError::Superseded,
                                      QStringLiteral("%1月的考勤已记为 %2 年，不再写入 %3 年的打卡")
                                          .arg(month.index)
                                          .arg(stamped)
                                          .arg(month.year));
}
} // namespace

Result<PunchPlan> CheckPunch(const staff::StaffNumberIndex &index, const StaffFile &staff,
                             const AttendanceFile &attendance, const Schedule &schedule, int cutoffDay,
                             const QString &number, const QDate &date, int secondsOfDay, const QDate &today)
{
    using R = Result<PunchPlan>;
    const Result<staff::PunchMember> member = staff::LookUpPunchMember(index, staff, number);
    // The lookup's own code and message pass through unchanged.
    if (!member)
        return R::failure(member.code(), member.error());
    const std::optional<PunchKind> kind = ClassifyNow(schedule, secondsOfDay);
    // ClassifyNow gives no kind when the time falls inside no punch window.
    if (!kind)
        return R::failure(PunchError::OutsideWindow, QStringLiteral("不在任何打卡时段内"));
    // A month of a later year would push this year's month aside.
    if (today.isValid() && date > today)
        return R::failure(PunchError::FutureDate,
                          QStringLiteral("日期在今天（%1）之后").arg(ShortDate(today)));
    const DayPlace place = PlaceOf(date, cutoffDay);
    // Every older year a punch reaches starts a yearly copy of the whole
    // attendance file: a file of old dates once made one for each year.
    if (today.isValid()) {
        // If today's date falls in attendance year Y, punches for years Y and Y − 1 pass and Y − 2
        // is refused.
        const int inForce = PlaceOf(today, cutoffDay).month.year;
        if (place.month.year < inForce - 1)
            return R::failure(PunchError::TooOld,
                              QStringLiteral("属于 %1 年度的考勤：只收本考勤年度（%2）和上一年度（%3）的打卡")
                                  .arg(place.month.year)
                                  .arg(inForce)
                                  .arg(inForce - 1));
    }
    // The stamp is read for the month slot of the punch's date. A stamp later than the punch's
    // year means the month has already moved on.
    if (const int stamped = attendance.Read(member->attendanceRecord).YearOf(place.month.index);
        stamped > place.month.year)
        return Superseded(place.month, stamped);
    return PunchPlan{*member, *kind, place};
}

PunchRehearsal::PunchRehearsal(const AttendanceFile &attendance) : m_attendance(attendance) {}

Result<PunchResult> PunchRehearsal::Play(const PunchPlan &plan)
{
    const int recordNo = plan.member.attendanceRecord;
    const int month = plan.place.month.index;
    const int year = plan.place.month.year;
    const int position = plan.place.position;
    const auto slot = static_cast<size_t>(month);
    const AttendanceRecord record = m_attendance.Read(recordNo);
    Changes &changes = m_changes[recordNo];
    // A month this run has already changed uses the run's year instead of the one in the file.
    const int stamped = changes.years[slot] != 0 ? changes.years[slot] : record.YearOf(month);
    if (stamped > year) {
        const Result<PunchPlan> refused = Superseded(plan.place.month, stamped);
        return Result<PunchResult>::failure(refused.code(), refused.error());
    }
    // The day as RecordPunch reads it: empty in a month of another year.
    const int key = position * kMonthSlots + month;
    std::int32_t word = 0;
    // The day's bits count only when the month is unstamped or of the punch's year. A month
    // cleared earlier in the run ignores the file's word, and bits added earlier in the run are
    // ORed in.
    if (stamped == 0 || stamped == year)
        word = (changes.cleared[slot] ? 0 : record.StatusWord(position, month)) | changes.bits.value(key);
    if (DecodeDayStatus(word).Flag(plan.kind.flag) != 0)
        return PunchResult::Duplicate;
    // Here the month would be started afresh. The year leaving the month is noted when its archive
    // file is not yet on disk, and every position's run bits for the month are dropped.
    if (stamped != 0 && stamped != year) {
        // The check is made on disk, so an archive that already exists is not reported. The set
        // keeps each year only once.
        if (!QFile::exists(AttendanceFile::ArchivePathIn(m_attendance.DataDir(), stamped)))
            m_archives.insert(stamped);
        changes.cleared[slot] = true;
        for (int p = 0; p < kPositions; ++p)
            changes.bits.remove(p * kMonthSlots + month);
    }
    // The new year is recorded so that later plays of this month read it, and not the file's
    // stamp.
    changes.years[slot] = year;
    changes.bits[key] |= plan.kind.bit;
    return PunchResult::Recorded;
}

QList<int> PunchRehearsal::ArchiveYears() const
{
    // std::set is ordered, so the list comes out ascending.
    return QList<int>(m_archives.cbegin(), m_archives.cend());
}

} // namespace kq
