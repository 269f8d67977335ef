#pragma once

// The registers every benchmark runs on, made by the benchmarks themselves
// outside any timing: member i stands at record i + 2 with staff number
// 100000 + i in one of 64 departments, one member in fifty deleted, a year of
// punches for everyone and a remark on one day in ten.
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace kq::bench {

inline constexpr int kYear = 2024;
inline constexpr int kDepartments = 64; // about 512 members each at 32,766

inline QString DepartmentName(int i)
{
    return QStringLiteral("部门%1").arg(i % kDepartments);
}

inline bool IsDeleted(int member)
{
    return member % 50 == 7;
}

inline QString StaffNumberOf(int member)
{
    return QString::number(100000 + member);
}

// A register of `members`: a year of punches for every member, a remark on
// one day in ten, one member in fifty deleted.
inline bool MakeRegister(const QString &dataDir, int members)
{
    for (const QString &path :
         {StaffFile::PathIn(dataDir), AttendanceFile::PathIn(dataDir), RemarksFile::PathIn(dataDir)})
        QFile::remove(path);
    StaffFile staff(dataDir);
    AttendanceFile attendance(dataDir);
    RemarksFile remarks(dataDir);
    if (!staff.Open() || !attendance.Open() || !remarks.Open())
        return false;
    std::vector<std::int32_t> pointers;
    for (const QString &text : {QStringLiteral("@上午补卡"), QStringLiteral("@下"), QStringLiteral("@@ 出差"),
                                QStringLiteral("病假")}) {
        const auto p = remarks.Append(text);
        if (!p)
            return false;
        pointers.push_back(*p);
    }
    QByteArray staffBlock;
    QByteArray attendanceBlock;
    int blockFirst = 2;
    for (int i = 0; i < members; ++i) {
        const int n = i + 2;
        StaffRecord r;
        r.name = QStringLiteral("职工%1").arg(i);
        r.staffNumber = IsDeleted(i) ? QStringLiteral("***") : StaffNumberOf(i);
        r.department = DepartmentName(i);
        r.sex = QStringLiteral("男");
        r.recordNo = static_cast<std::int16_t>(n);
        AttendanceRecord a;
        a.SetStaffKey(r.Key());
        for (int month = 1; month <= 12; ++month) {
            a.SetYear(month, kYear);
            for (int p = 1; p <= 31; ++p) {
                a.SetStatusWord(p, month, (p + i) % 7 == 3 ? 84 : (p + i) % 11 == 5 ? 86 : 85);
                if ((p + i + month) % 10 == 0)
                    a.SetRemarkPointer(p, month, pointers[static_cast<size_t>((p + i) % 4)]);
            }
        }
        staffBlock.append(r.ToBytes());
        attendanceBlock.append(a.ToBytes());
        if (attendanceBlock.size() >= (1 << 20) || i + 1 == members) {
            if (!staff.Raw().WriteBlockUnsynced(blockFirst, staffBlock) ||
                !attendance.Raw().WriteBlockUnsynced(blockFirst, attendanceBlock))
                return false;
            blockFirst = n + 1;
            staffBlock.clear();
            attendanceBlock.clear();
        }
    }
    AttendanceRecord header;
    header.SetStaffKey(QStringLiteral("0"));
    return staff.WriteHeader(members + 1) && attendance.Write(1, header) && staff.Raw().Sync() &&
           attendance.Raw().Sync();
}

// The size an administrator may load with the import tool.
inline constexpr int kMembers = 30000;

// A register of kMembers, made once per benchmark program.
inline const QString &SampleRegister()
{
    static QTemporaryDir dir;
    static const bool made = dir.isValid() && MakeRegister(dir.path(), kMembers);
    static const QString path = made ? dir.path() : QString();
    return path;
}

} // namespace kq::bench
