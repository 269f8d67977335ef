/*
 * Tests how remarks become corrections and what a correction does to a day. A remark's first two
 * characters pick the correction, and a correction rewrites the punch and absence flags of its
 * half. ReadAttendanceMonth joins an attendance record, the remarks file and the rest-day rule
 * into one entry per day of the attendance month, honouring the year each month slot is stamped
 * with.
 */
#include "core/processing/Corrections.h"
#include "core/processing/MonthDays.h"
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

namespace {
struct PrefixCase
{
    const char16_t *remark;
    Correction correction;
    bool locked;
};
} // namespace

TEST(Corrections, PrefixesAreTheFirstTwoCharactersExactly)
{
    // Only the exact ASCII pairs "@上", "@下" and "@@" pick a correction. Any remark starting with
    // the ASCII at sign is locked, even when no correction follows, while the full-width sign
    // locks nothing.
    const PrefixCase cases[] = {
        {u"@上午补卡", Correction::Morning, true},
        {u"@下", Correction::Afternoon, true},
        {u"@@全天出差", Correction::WholeDay, true},
        {u"＠上午补卡", Correction::None, false}, // full-width at sign
        {u"@x上午", Correction::None, true},
        {u"@", Correction::None, true},
        {u"上@@", Correction::None, false},
        {u"", Correction::None, false},
    };
    for (const PrefixCase &c : cases) {
        const QString remark = QString::fromUtf16(c.remark);
        EXPECT_EQ(CorrectionOf(remark), c.correction) << remark.toStdString();
        EXPECT_EQ(IsLockedRemark(remark), c.locked) << remark.toStdString();
    }
    EXPECT_EQ(CorrectionPrefix(Correction::Morning), QStringLiteral("@上"));
    EXPECT_EQ(CorrectionPrefix(Correction::Afternoon), QStringLiteral("@下"));
    EXPECT_EQ(CorrectionPrefix(Correction::WholeDay), QStringLiteral("@@"));
    EXPECT_TRUE(CorrectionPrefix(Correction::None).isEmpty());
}

TEST(Corrections, ReplaceTheFlagsOfTheirHalves)
{
    // Every punch and absence bit set, so each rule's clearing shows.
    const DayStatus all = DecodeDayStatus(1023);
    struct Case
    {
        Correction correction;
        std::array<int, 10> flags; // flags 1..10 afterwards
    };
    const Case cases[] = {
        {Correction::None, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {Correction::Morning, {1, 0, 1, 0, 1, 1, 1, 1, 0, 1}},
        {Correction::Afternoon, {1, 1, 1, 1, 1, 0, 1, 0, 1, 0}},
        {Correction::WholeDay, {1, 0, 1, 0, 1, 0, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Morning clears flags 2, 4 and 9 and keeps 1 and 3, Afternoon clears 6, 8 and 10, and
        // WholeDay clears both sets. f[0] keeps the status word, and flags 11 and 12 pass through
        // untouched.
        const DayFlags f = ApplyCorrection(all.flags, c.correction);
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(f[static_cast<size_t>(i)], c.flags[static_cast<size_t>(i - 1)])
                << "flag " << i << " correction " << static_cast<int>(c.correction);
        EXPECT_EQ(f[0], 1023);
        EXPECT_EQ(f[11], all.flags[11]);
        EXPECT_EQ(f[12], all.flags[12]);
    }
    // A vacant morning becomes two punches on time.
    const DayFlags empty = ApplyCorrection(DecodeDayStatus(0).flags, Correction::Morning);
    // Flags 1 and 3 are raised although they were clear, while the afternoon's flag 5 stays clear.
    EXPECT_EQ(empty[1], 1);
    EXPECT_EQ(empty[3], 1);
    EXPECT_EQ(empty[5], 0);
}

TEST(AttendanceMonthDays, WalkTheAttendanceMonthWithRemarksAndYears)
{
    test::TempDir dir;
    RemarksFile remarks(dir.path());
    ASSERT_TRUE(remarks.Open().ok());
    const auto first = remarks.Append(QStringLiteral("@上午补卡"));
    const auto second = remarks.Append(QString());
    ASSERT_TRUE(first.ok() && second.ok());

    // Cutoff 25: month 3 of 2023 runs from Sunday 26 February to 25 March.
    const AttendanceMonth march{3, 2023};
    AttendanceRecord record;
    record.SetStatusWord(1, 3, 85);
    record.SetStatusWord(2, 3, 84);
    record.SetRemarkPointer(2, 3, *first);
    record.SetRemarkPointer(3, 3, *second);
    record.SetStatusWord(29, 3, 5); // beyond the month's 28 days

    // The month has 28 days, so the word at position 29 is never read. Under this rule Sunday 26
    // February and Saturday 25 March are rest days and Monday 27 February is not.
    const auto days = ReadAttendanceMonth(record, march, 25, RestDayRule(600), remarks);
    ASSERT_EQ(days.size(), 28u);
    EXPECT_EQ(days[0].date, QDate(2023, 2, 26));
    EXPECT_EQ(days[0].weekday, 0);
    EXPECT_TRUE(days[0].restDay);
    EXPECT_FALSE(days[1].restDay);
    EXPECT_EQ(days[27].date, QDate(2023, 3, 25));
    EXPECT_TRUE(days[27].restDay); // a Saturday
    EXPECT_EQ(days[0].word, 85);
    EXPECT_FALSE(days[0].hasRemark);
    EXPECT_EQ(days[1].position, 2);
    EXPECT_EQ(days[1].status.text, QStringLiteral("上午上班空缺/"));
    EXPECT_EQ(days[1].remark, QStringLiteral("@上午补卡"));
    EXPECT_EQ(days[1].correction, Correction::Morning);
    EXPECT_TRUE(days[2].hasRemark); // an empty remark is still a remark
    EXPECT_TRUE(days[2].remark.isEmpty());

    // The same slots stamped with another year read as empty.
    record.SetYear(3, 2022);
    const auto stale = ReadAttendanceMonth(record, march, 25, RestDayRule(600), remarks);
    EXPECT_EQ(stale[0].word, 0);
    EXPECT_FALSE(stale[1].hasRemark);
    EXPECT_EQ(stale[1].correction, Correction::None);
    // Restoring the year brings back the word, so the year stamp hides the slot's data without
    // erasing it.
    record.SetYear(3, 2023);
    EXPECT_EQ(ReadAttendanceMonth(record, march, 25, RestDayRule(600), remarks)[0].word, 85);
}
