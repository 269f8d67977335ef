/*
 * Tests saving a day's remark. The helper first files a member with staff number 1001 under record
 * 2. SaveDayRemark then writes the remark text to the remarks file and its pointer into attendance
 * record 2, and ReadAttendanceMonth reads the correction back. A month slot stamped with another
 * year is moved aside, and the new remark starts it afresh.
 */
#include "core/processing/Corrections.h"
#include "core/processing/DayRemark.h"
#include "core/processing/MonthDays.h"
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

namespace {
// The member whose attendance record 2 the remarks go to.
void AddMember(const QString &dataDir)
{
    StaffFile staff(dataDir);
    ASSERT_TRUE(staff.Open().ok());
    StaffRecord s;
    s.name = QStringLiteral("甲");
    s.staffNumber = QStringLiteral("1001");
    s.recordNo = 2;
    ASSERT_TRUE(staff.Write(2, s).ok());
    ASSERT_TRUE(staff.WriteHeader(2).ok());
}
} // namespace

TEST(DayRemark, StoredAsTheEditorStoresItAndReadBackWithItsCorrection)
{
    test::TempDir dir;
    AddMember(dir.path());
    AttendanceFile file(dir.path());
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(file.Open().ok());
    ASSERT_TRUE(remarks.Open().ok());
    AttendanceRecord r;
    r.SetStaffKey(QStringLiteral("1001"));
    r.SetStatusWord(5, 3, 84);
    ASSERT_TRUE(file.Write(2, r).ok());

    AttendanceRecord buffer;
    const DayPlace place{{3, 2023}, 5};
    // Surrounding spaces are trimmed and the line break becomes a space, giving "@上 外出 办事". Its
    // prefix reads back as a morning correction at position 5, days[4].
    const auto pointer = SaveDayRemark(file.DataDir(), RemarkTarget{2, 0, {}, place},
                                       QStringLiteral("  @上 外出\n办事  "), buffer);
    ASSERT_TRUE(pointer.ok()) << pointer.error().toStdString();
    const AttendanceRecord stored = file.Read(2);
    EXPECT_EQ(stored.RemarkPointer(5, 3), *pointer);
    // The existing status word stays, and the month slot is stamped 2023.
    EXPECT_EQ(stored.StatusWord(5, 3), 84);
    EXPECT_EQ(stored.YearOf(3), 2023);
    EXPECT_EQ(remarks.Read(*pointer), QStringLiteral("@上 外出 办事"));
    const auto days = ReadAttendanceMonth(stored, place.month, 25, RestDayRule(600), remarks);
    ASSERT_GE(days.size(), 5u);
    EXPECT_EQ(days[4].correction, Correction::Morning);
}

TEST(DayRemark, AMonthOfAnotherYearIsKeptAsideAndStartedAfresh)
{
    test::TempDir dir;
    AddMember(dir.path());
    AttendanceFile file(dir.path());
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(file.Open().ok());
    ASSERT_TRUE(remarks.Open().ok());
    AttendanceRecord r;
    r.SetStaffKey(QStringLiteral("1001"));
    r.SetStatusWord(7, 3, 85);
    r.SetYear(3, 2022);
    ASSERT_TRUE(file.Write(2, r).ok());

    AttendanceRecord buffer;
    ASSERT_TRUE(SaveDayRemark(file.DataDir(), RemarkTarget{2, 0, {}, DayPlace{{3, 2023}, 5}},
                              QStringLiteral("病假"), buffer)
                    .ok());
    const AttendanceRecord stored = file.Read(2);
    // The 2022 slot is cleared, so the old word at position 7 reads 0. The slot is restamped 2023,
    // and a KQ_JL_2022.DAT file appears in the data directory.
    EXPECT_EQ(stored.StatusWord(7, 3), 0);
    EXPECT_EQ(stored.YearOf(3), 2023);
    EXPECT_TRUE(dir.exists(QStringLiteral("KQ_JL_2022.DAT")));
}
