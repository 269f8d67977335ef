#pragma once

#include "core/records/Attendance.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"

#include <QString>

namespace kq::test {

// The schedule 8:00, 12:00, 14:00, 18:00 with a grace of 10 minutes, camera
// attendance off, cutoff 25, Sundays and Saturdays off, no reader.
inline SysParamRecord TerminalParams()
{
    SysParamRecord p;
    p.morningOn = QStringLiteral("8:00");
    p.morningOff = QStringLiteral("12:00");
    p.afternoonOn = QStringLiteral("14:00");
    p.afternoonOff = QStringLiteral("18:00");
    p.graceMinutes = -10;
    p.cutoffDay = 25;
    p.restDays = 600;
    return p;
}

// Writes a staff record and its attendance record at `recordNo` and makes it
// the last record in use.
inline void AddStaff(const QString &dataDir, int recordNo, const QString &number, const QString &name)
{
    StaffFile staff(dataDir);
    if (!staff.Open())
        return;
    StaffRecord s;
    s.name = name;
    s.staffNumber = number;
    s.seniorityDate = QStringLiteral("2003-9-1");
    s.recordNo = static_cast<std::int16_t>(recordNo);
    (void)staff.Write(recordNo, s);
    if (staff.LastRecordNo() < recordNo)
        (void)staff.WriteHeader(recordNo);
    AttendanceFile attendance(dataDir);
    if (!attendance.Open())
        return;
    AttendanceRecord a;
    QString key = number;
    key.remove(u' ');
    a.SetStaffKey(key);
    (void)attendance.Write(recordNo, a);
}

inline AttendanceRecord ReadAttendance(const QString &dataDir, int recordNo)
{
    AttendanceFile f(dataDir);
    return f.OpenReadOnly() ? f.Read(recordNo) : AttendanceRecord();
}

inline void WriteAttendance(const QString &dataDir, int recordNo, const AttendanceRecord &record)
{
    AttendanceFile f(dataDir);
    if (f.Open())
        (void)f.Write(recordNo, record);
}

} // namespace kq::test
