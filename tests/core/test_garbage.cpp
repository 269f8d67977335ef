/*
 * Each of 40 rounds fills five data files in a fresh directory with random bytes of random length,
 * then runs the loaders, parsers and record readers over them. Results cast to void are thrown
 * away, because those calls only have to return without crashing. The opens, LoadSysParams and
 * LoadNotice must also report success on any bytes.
 */
#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/DayStatus.h"
#include "core/records/Notice.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "support/TempDir.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace kq;

// Every reader of the data directory meets files of random bytes and random
// lengths, and must neither crash nor read outside its record.
TEST(Garbage, ReadersSurviveRandomFiles)
{
    // A fixed seed gives the same bytes on every run, so a failing round can be reproduced.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 40; ++round) {
        test::TempDir dir;
        // bounded(max) is exclusive, so bytes(400) gives between 0 and 399 bytes, and an empty
        // file is one of the cases.
        auto bytes = [&](int max) {
            QByteArray b(static_cast<qsizetype>(random.bounded(max)), '\0');
            for (char &c : b)
                c = static_cast<char>(random.bounded(256));
            return b;
        };
        dir.write(QStringLiteral("SYS_KQ.DAT"), bytes(400));
        dir.write(QStringLiteral("RD_XX.DAT"), bytes(1000));
        dir.write(QStringLiteral("KQ_JL.DAT"), bytes(9000));
        dir.write(QStringLiteral("KQ_BZ.DAT"), bytes(300));
        dir.write(QStringLiteral("KQ_GS.DAT"), bytes(200));

        auto params = LoadSysParams(dir.path());
        ASSERT_TRUE(params.ok());
        (void)BuildMonthGridFor(QDate(2023, 3, 10), params->record.cutoffDay,
                                RestDayRule(params->record.restDays));
        (void)ParseTimeOfDay(params->record.morningOn);
        (void)TypedInt16(params->record.storagePath);

        StaffFile staff(dir.path());
        ASSERT_TRUE(staff.Open().ok());
        // The cap of 12 bounds the reads on a large random file, and a last record number below 1
        // skips the loop.
        const int last = staff.LastRecordNo();
        for (int n = 1; n <= std::min(last, 12); ++n)
            (void)staff.Read(n).IsLive();
        (void)staff.Find(QStringLiteral("1"), 2, std::min(last, 12));

        AttendanceFile attendance(dir.path());
        ASSERT_TRUE(attendance.Open().ok());
        RemarksFile remarks(dir.path());
        ASSERT_TRUE(remarks.Open().ok());
        // Records 1 to 3 are read whatever the file's length, so the reader must cope with records
        // past the end of the file.
        for (int n = 1; n <= 3; ++n) {
            const AttendanceRecord r = attendance.Read(n);
            (void)SerialToDate(r.RecordDate());
            for (int month = 1; month <= 12; ++month) {
                (void)r.YearOf(month);
                for (int position = 0; position < 32; ++position) {
                    (void)DecodeDayStatus(r.StatusWordFor(position, month, 2023));
                    (void)remarks.Read(r.RemarkPointer(position, month));
                }
            }
        }
        ASSERT_TRUE(LoadNotice(dir.path()).ok());
    }
}
