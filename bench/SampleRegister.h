#pragma once

// A register of 30,000 members, the size an administrator may load with the
// import tool: staff numbers 100002 to 130001 at records 2 to 30001, each
// with an attendance record holding four on-time punches at position 5 of
// month 3. Made once per benchmark run, outside any timing.
#include "core/records/Attendance.h"
#include "core/records/Staff.h"

#include <QTemporaryDir>

namespace kq::bench {

inline constexpr int kMembers = 30000;

inline const QString &SampleRegister()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        StaffFile staff(dir.path());
        AttendanceFile attendance(dir.path());
        if (!staff.open() || !attendance.open())
            return false;
        for (int n = 2; n <= kMembers + 1; ++n) {
            StaffRecord r;
            r.name = QStringLiteral("职工");
            r.staffNumber = QString::number(100000 + n);
            r.recordNo = static_cast<std::int16_t>(n);
            (void)staff.raw().writeUnsynced(n, r.ToBytes());
            AttendanceRecord a;
            a.SetStaffKey(r.staffNumber);
            a.SetStatusWord(5, 3, 85);
            (void)attendance.raw().writeUnsynced(n, a.ToBytes());
        }
        return staff.WriteHeader(kMembers + 1).ok() && attendance.raw().sync().ok();
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

} // namespace kq::bench
