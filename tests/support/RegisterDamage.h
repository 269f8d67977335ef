#pragma once

// Damage as a killed or a foreign program leaves it in a register, written
// beside the record layer so that nothing checks or mends it on the way.
#include "core/records/Bytes.h"
#include "core/records/Staff.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace kq::test {

// The staff header's last record number, as raw bytes.
inline void SetStaffHeader(const QString &dataDir, int value)
{
    QFile f(StaffFile::PathIn(dataDir));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray header = f.read(kStaffRecordLength);
    PutI16(header, 120, static_cast<std::int16_t>(value));
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(header), header.size());
}

// The RecordNo of one staff record: the attendance record it claims.
inline void SetStaffRecordNo(const QString &dataDir, int recordNo, int value)
{
    StaffFile staff(dataDir);
    ASSERT_TRUE(staff.Open().ok());
    StaffRecord r = staff.Read(recordNo);
    r.recordNo = static_cast<std::int16_t>(value);
    ASSERT_TRUE(staff.Write(recordNo, r).ok());
}

} // namespace kq::test
