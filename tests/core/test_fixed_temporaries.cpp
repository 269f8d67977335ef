// The files written under names fixed in advance (the calendar's, the
// compaction's, the yearly copy's) never write through a link someone put
// under such a name, and a data file that is a link is refused.
#include "core/records/Attendance.h"
#include "core/records/Holidays.h"
#include "core/records/Staff.h"
#include "core/register/Compaction.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kq;

namespace {

// Passed to CompactRegister as today's date. The compaction test only looks at its refusal.
const QDate kToday(2024, 3, 10);

// A calendar with one holiday. The saved file is compared with its ToBytes, so a save that was
// written elsewhere or cut short shows up as a mismatch.
HolidayCalendar OneDay()
{
    HolidayCalendar calendar;
    calendar.Set({QDate(2025, 10, 1), HolidayKind::Off, QStringLiteral("国庆节")});
    return calendar;
}

} // namespace

// The two cases share one outside file. A stray link at the calendar's temporary name must neither
// stop the save nor be written through, and a link at the calendar's own name must make the save
// fail.
TEST(FixedTemporaries, TheCalendarIsNeverWrittenThroughALink)
{
    test::TempDir data;
    test::TempDir outside;
    outside.write(QStringLiteral("victim"), "not a calendar\n");
    const QString victim = outside.file(QStringLiteral("victim"));

    // A link under the name the calendar was once written through.
    ASSERT_TRUE(QFile::link(victim, data.file(QStringLiteral("KQ_JJR.TXT.tmp"))));
    ASSERT_TRUE(SaveHolidayCalendar(data.path(), OneDay()).ok());
    EXPECT_EQ(outside.read(QStringLiteral("victim")), QByteArray("not a calendar\n"));
    // A regular file at this name shows the link was not renamed into place. The unchanged victim
    // above shows it was not written through.
    EXPECT_FALSE(QFileInfo(data.file(QStringLiteral("KQ_JJR.TXT"))).isSymLink());
    EXPECT_EQ(data.read(QStringLiteral("KQ_JJR.TXT")), OneDay().ToBytes());

    // The calendar itself a link: refused, the link and its file left alone.
    test::TempDir linked;
    ASSERT_TRUE(QFile::link(victim, linked.file(QStringLiteral("KQ_JJR.TXT"))));
    const Status refused = SaveHolidayCalendar(linked.path(), OneDay());
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("符号链接"))) << refused.error().toStdString();
    // The refusal leaves the link itself in place, as well as its target's bytes.
    EXPECT_TRUE(QFileInfo(linked.file(QStringLiteral("KQ_JJR.TXT"))).isSymLink());
    EXPECT_EQ(outside.read(QStringLiteral("victim")), QByteArray("not a calendar\n"));
}

// Each name is tried with a link to nothing and with a link to an existing file, in fresh
// directories. The first case reveals a write that creates the target; the second reveals one that
// overwrites it.
TEST(FixedTemporaries, TheCompactionRefusesALinkUnderItsNames)
{
    for (const char *name : {"RD_XX.tem", "KQ_JL.tem", "RD_XX.ok"}) {
        for (const bool dangling : {true, false}) {
            SCOPED_TRACE(std::string(name) + (dangling ? " leading nowhere" : " to a file"));
            test::TempDir data;
            test::TempDir outside;
            // Two members give the register something to compact. Its two files are read before
            // the link is planted, so they can be compared afterwards.
            test::AddStaff(data.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
            test::AddStaff(data.path(), 3, QStringLiteral("1002"), QStringLiteral("李四"));
            const QByteArray staff = data.read(QStringLiteral("RD_XX.DAT"));
            const QByteArray attendance = data.read(QStringLiteral("KQ_JL.DAT"));
            const QString target = outside.file(QStringLiteral("elsewhere"));
            if (!dangling)
                outside.write(QStringLiteral("elsewhere"), "someone's file\n");
            ASSERT_TRUE(QFile::link(target, data.file(QString::fromLatin1(name))));

            const Result<int> compacted = reg::CompactRegister(data.path(), kToday);
            ASSERT_FALSE(compacted.ok());
            EXPECT_TRUE(compacted.error().contains(QStringLiteral("符号链接")))
                << compacted.error().toStdString();
            // Nothing was written outside, and the register is as it was.
            if (dangling)
                EXPECT_FALSE(QFile::exists(target));
            else
                EXPECT_EQ(outside.read(QStringLiteral("elsewhere")), QByteArray("someone's file\n"));
            // Both data files must still be regular files, not links that the compaction renamed
            // over them.
            for (const char *file : {"RD_XX.DAT", "KQ_JL.DAT"})
                EXPECT_FALSE(QFileInfo(data.file(QString::fromLatin1(file))).isSymLink()) << file;
            EXPECT_EQ(data.read(QStringLiteral("RD_XX.DAT")), staff);
            EXPECT_EQ(data.read(QStringLiteral("KQ_JL.DAT")), attendance);
        }
    }
}

// Record 2 holds 2023's month 3. Preparing that month for 2024 must copy the file to the 2023
// yearly name without following the link at its part name. A link at the 2024 yearly name must
// make the next year's preparation fail.
TEST(FixedTemporaries, TheYearlyCopyIsMadeAfreshAndNeverThroughALink)
{
    test::TempDir data;
    test::TempDir outside;
    outside.write(QStringLiteral("victim"), "someone's file\n");
    const QString victim = outside.file(QStringLiteral("victim"));
    AttendanceFile file(data.path());
    ASSERT_TRUE(file.Open().ok());
    AttendanceRecord record;
    record.SetYear(3, 2023);
    record.SetStatusWord(5, 3, 85);
    ASSERT_TRUE(file.Write(2, record).ok());

    // A link where the copy was being made: removed, not followed.
    ASSERT_TRUE(QFile::link(victim, data.file(QStringLiteral("KQ_JL_2023.DAT.part"))));
    AttendanceRecord next = file.Read(2);
    ASSERT_TRUE(file.PrepareMonthForWrite(next, 2, 3, 2024).ok());
    EXPECT_EQ(outside.read(QStringLiteral("victim")), QByteArray("someone's file\n"));
    EXPECT_FALSE(QFileInfo(data.file(QStringLiteral("KQ_JL_2023.DAT"))).isSymLink());
    // Nothing is left under the part name, neither the link nor a partial copy.
    EXPECT_FALSE(QFileInfo::exists(data.file(QStringLiteral("KQ_JL_2023.DAT.part"))));
    EXPECT_EQ(
        AttendanceRecord::FromBytes(data.read(QStringLiteral("KQ_JL_2023.DAT")).mid(3500)).StatusWord(5, 3),
        85);

    // The yearly file itself a link: refused before anything is written.
    ASSERT_TRUE(QFile::link(victim, data.file(QStringLiteral("KQ_JL_2024.DAT"))));
    // The month just prepared for 2024 gets its status word back and is stored. This gives the
    // 2025 preparation a month to move aside, and lets the test show that month untouched
    // afterwards.
    next.SetStatusWord(5, 3, 85);
    ASSERT_TRUE(file.Write(2, next).ok());
    const Status refused = file.PrepareMonthForWrite(next, 2, 3, 2025);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("符号链接"))) << refused.error().toStdString();
    EXPECT_EQ(outside.read(QStringLiteral("victim")), QByteArray("someone's file\n"));
    // The refusal left the stored month as it was.
    EXPECT_EQ(file.Read(2).StatusWord(5, 3), 85);
}

// Opening the staff file for writing is refused when its name is a link, while opening it
// read-only is allowed.
TEST(FixedTemporaries, ARegisterFileThatIsALinkIsNotWritten)
{
    test::TempDir data;
    test::TempDir outside;
    // The member is added outside, so the link leads to a real register file with known bytes.
    test::AddStaff(outside.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    const QByteArray before = outside.read(QStringLiteral("RD_XX.DAT"));
    ASSERT_TRUE(
        QFile::link(outside.file(QStringLiteral("RD_XX.DAT")), data.file(QStringLiteral("RD_XX.DAT"))));
    StaffFile staff(data.path());
    const Status opened = staff.Open();
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().contains(QStringLiteral("符号链接"))) << opened.error().toStdString();
    EXPECT_TRUE(staff.OpenReadOnly().ok()); // reading it harms nothing
    EXPECT_EQ(outside.read(QStringLiteral("RD_XX.DAT")), before);
}
