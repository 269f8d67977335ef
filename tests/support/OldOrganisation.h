#pragma once

#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Codepage.h"
#include "core/records/RecordFile.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

namespace kq::test {

// Files as an organisation brings them from the old computer: SYS_KQ.DAT
// naming a Windows folder, and a data folder whose files may carry other
// letter cases and whose attendance records have no year stamps.
//
//   <tmp>/prog/SYS_KQ.DAT     storage path D:\KQ, database KQ_Base, cutoff 25
//   <tmp>/old/<folder>/...    the data files, under the names the test picks
class OldOrganisation final
{
public:
    explicit OldOrganisation(QString folderName = QStringLiteral("KQ_Base"), int cutoff = 25)
        : folderName(std::move(folderName))
    {
        QDir().mkpath(programDir());
        QDir().mkpath(folder());
        SysParamRecord r;
        // Reserved bytes that no save of ours writes: they must survive.
        r.raw = QByteArray(kSysParamLength, '\0');
        for (int i = 20; i < 28; ++i)
            r.raw[i] = static_cast<char>(0xA0 + i);
        r.raw[200] = 1;
        r.raw[212] = 0x5A;
        r.userName = QStringLiteral("旧单位");
        r.workPassword = QStringLiteral("80417");
        r.storagePath = QStringLiteral("D:\\KQ");
        r.databaseName = QStringLiteral("KQ_Base");
        r.cutoffDay = static_cast<std::int16_t>(cutoff);
        r.morningOn = QStringLiteral("8:00");
        r.morningOff = QStringLiteral("12:00");
        r.afternoonOn = QStringLiteral("14:00");
        r.afternoonOff = QStringLiteral("18:00");
        r.graceMinutes = -10;
        r.restDays = 600;
        r.readerPort = 1;
        sysBytes = r.ToBytes();
        WriteFile(QDir(programDir()).filePath(QStringLiteral("SYS_KQ.DAT")), sysBytes);
    }

    QString programDir() const { return dir.file(QStringLiteral("prog")); }
    QString parent() const { return dir.file(QStringLiteral("old")); }
    QString folder() const { return QDir(parent()).filePath(folderName); }
    QString InFolder(const QString &name) const { return QDir(folder()).filePath(name); }

    // Staff and attendance files under the given names: one member per
    // attendance record given (record 2 onwards), header record 1 carrying a
    // last-close time.
    void WriteData(const QList<AttendanceRecord> &records,
                   const QString &staffName = QStringLiteral("RD_XX.DAT"),
                   const QString &attendanceName = QStringLiteral("KQ_JL.DAT"))
    {
        QByteArray staff;
        QByteArray header(kStaffRecordLength, '\0');
        PutI16(header, 120, static_cast<std::int16_t>(records.size() + 1));
        staff += header;
        QByteArray attendance;
        AttendanceRecord first;
        first.SetStaffKey(QStringLiteral("29880.5"));
        first.SetRecordDate(45000);
        // The header's tables are unused; data there is not a member's.
        first.SetStatusWord(3, 3, 85);
        attendance += first.ToBytes();
        for (int i = 0; i < records.size(); ++i) {
            StaffRecord s;
            s.name = QStringLiteral("职工%1").arg(i + 2);
            s.staffNumber = QStringLiteral("%1").arg(1001 + i);
            s.department = QStringLiteral("办公室");
            s.seniorityDate = QStringLiteral("2003-9-1");
            s.recordNo = static_cast<std::int16_t>(i + 2);
            staff += s.ToBytes();
            attendance += records[i].ToBytes();
        }
        WriteFile(InFolder(staffName), staff);
        WriteFile(InFolder(attendanceName), attendance);
    }

    static AttendanceRecord Member(const QString &key)
    {
        AttendanceRecord r;
        r.SetStaffKey(key);
        r.SetRecordDate(37865);
        return r;
    }

    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QByteArray SysOnDisk() const
    {
        return ReadFile(QDir(programDir()).filePath(QStringLiteral("SYS_KQ.DAT")));
    }

    TempDir dir;
    QString folderName;
    QByteArray sysBytes; // SYS_KQ.DAT as copied from the old computer
};

} // namespace kq::test
