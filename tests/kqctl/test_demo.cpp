/*
 * Checks the demo generators: the DemoMembers register and the DemoPunches and DemoRemark results
 * for each member and day. Each register entry must survive a round trip through its stored bytes,
 * with distinct keys and exactly three departments. Over 62 days from 26 January 2023, punches
 * must repeat between calls and be absent on weekdays 0 and 6. Each punch must be on time or fall
 * in a late band for one of four daily times.
 */
#include "Demo.h"

#include "core/records/Calendar.h"
#include "core/records/Codepage.h"
#include "core/records/Text.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(KqctlDemo, TheRegisterFitsItsFields)
{
    const auto &members = kqctl::DemoMembers();
    ASSERT_GE(members.size(), 18u);
    QSet<QString> numbers;
    QSet<QString> departments;
    for (const kq::StaffRecord &m : members) {
        // Nothing is cut when stored: each text fits its field.
        const kq::StaffRecord stored = kq::StaffRecord::FromBytes(m.ToBytes());
        EXPECT_EQ(kq::NormalizeSpaces(stored.name), m.name);
        EXPECT_EQ(kq::StripSpaces(stored.department), m.department);
        EXPECT_EQ(kq::StripSpaces(stored.post), m.post);
        EXPECT_EQ(kq::StripSpaces(stored.speciality), m.speciality);
        EXPECT_EQ(kq::StripSpaces(stored.contact), m.contact);
        EXPECT_TRUE(QDate::fromString(m.seniorityDate, QStringLiteral("yyyy-M-d")).isValid());
        numbers.insert(m.Key());
        departments.insert(m.department);
    }
    EXPECT_EQ(numbers.size(), static_cast<qsizetype>(members.size()));
    EXPECT_EQ(departments.size(), 3);
}

TEST(KqctlDemo, PunchesFallInsideTheirWindowsOnWorkingDaysOnly)
{
    // Windows of the demo schedule with a grace of 10 minutes, in seconds.
    const int g = 600;
    const int t[4] = {8 * 3600, 12 * 3600, 14 * 3600, 18 * 3600};
    int punches = 0;
    int late = 0;
    int missing = 0;
    int remarks = 0;
    int corrections = 0;
    const QDate first(2023, 1, 26);
    for (int member = 0; member < static_cast<int>(kqctl::DemoMembers().size()); ++member) {
        for (QDate day = first; day < first.addDays(62); day = day.addDays(1)) {
            const auto times = kqctl::DemoPunches(member, day);
            EXPECT_EQ(times, kqctl::DemoPunches(member, day)); // the same every time
            const int weekday = kq::WeekdayOf(day);
            if (weekday == 0 || weekday == 6) {
                EXPECT_TRUE(times.empty());
                continue;
            }
            missing += 4 - static_cast<int>(times.size());
            int slot = 0;
            for (const QTime &time : times) {
                const int s = time.msecsSinceStartOfDay() / 1000;
                // A punch skips every slot whose band it is past. For example, 12:05 is past 8:00
                // plus 20 minutes, so it moves to slot 1, the 12:00 slot, where it is on time.
                while (slot < 4 && s > t[slot] + 2 * g)
                    ++slot;
                ASSERT_LT(slot, 4);
                const bool arrival = slot % 2 == 0;
                const bool onTime = s >= t[slot] - g && s <= t[slot] + g;
                // An arrival is off when it is 10 to 20 minutes after its time; a departure is off
                // when it is 10 to 20 minutes before.
                const bool off = arrival ? s > t[slot] + g && s <= t[slot] + 2 * g
                                         : s >= t[slot] - 2 * g && s < t[slot] - g;
                EXPECT_TRUE(onTime || off) << time.toString().toStdString();
                late += off ? 1 : 0;
                ++punches;
                ++slot;
            }
            if (const auto remark = kqctl::DemoRemark(member, day)) {
                ++remarks;
                corrections += remark->startsWith(u'@') ? 1 : 0;
            }
        }
    }
    // A living organisation: mostly on time, but not only.
    EXPECT_GT(punches, 10 * late);
    EXPECT_GT(late, 0);
    EXPECT_GT(missing, 0);
    EXPECT_GT(corrections, 0);
    EXPECT_GT(remarks, corrections);
}
