// One staff-number index and one set of punch rules for the clock-in
// terminal, the staff editor and the tool's imports; refusals carry codes.
#include "core/records/Attendance.h"
#include "core/records/Result.h"
#include "core/records/Staff.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffIndex.h"
#include "core/staff/StaffRegister.h"
#include "core/terminal/Punch.h"
#include "core/terminal/PunchRules.h"
#include "core/terminal/Schedule.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kq;
using namespace kq::staff;

TEST(ErrorCodes, ACodeAnswersOnlyForItsOwnArea)
{
    const Status refused = Status::failure(LookupError::Unpaired, QStringLiteral("x"));
    EXPECT_EQ(refused.code().as<LookupError>(), LookupError::Unpaired);
    EXPECT_FALSE(refused.code().as<PunchError>().has_value());
    EXPECT_FALSE(refused.code().as<StaffEditError>().has_value());
    EXPECT_EQ(refused.error(), QStringLiteral("x"));

    // The same number in another area is another code.
    EXPECT_NE(ErrorCode(PunchError::OutsideWindow), ErrorCode(LookupError::TooLong));
    EXPECT_EQ(ErrorCode(PunchError::FutureDate), ErrorCode(PunchError::FutureDate));

    const Result<int> plain = Result<int>::failure(QStringLiteral("只给人看"));
    EXPECT_EQ(plain.code().area(), ErrorArea::None);
    EXPECT_FALSE(plain.code().as<LookupError>().has_value());
    EXPECT_EQ(Status().code(), ErrorCode());
}

namespace {
// Records 2 to 7: two members with the same number, a deleted one, one
// without an attendance pair, a number with inner blanks, an empty record.
struct Register
{
    Register()
    {
        test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
        test::AddStaff(dir.path(), 3, QStringLiteral("1001"), QStringLiteral("重号"));
        test::AddStaff(dir.path(), 4, QStringLiteral("***"), QStringLiteral("已删"));
        test::AddStaff(dir.path(), 5, QStringLiteral("1005"), QStringLiteral("无对"));
        test::AddStaff(dir.path(), 6, QStringLiteral("10 06"), QStringLiteral("李四"));
        test::AddStaff(dir.path(), 7, QString(), QString());
        EXPECT_TRUE(staff.Open().ok());
        StaffRecord unpaired = staff.Read(5);
        unpaired.recordNo = 0;
        EXPECT_TRUE(staff.Write(5, unpaired).ok());
        EXPECT_TRUE(attendance.Open().ok());
        index.Build(staff, staff.LastRecordNo());
    }

    test::TempDir dir;
    StaffFile staff{dir.path()};
    AttendanceFile attendance{dir.path()};
    StaffNumberIndex index;
};

const char16_t *const kProbes[] = {u"1001", u" 1001 ", u"1006", u"10 06", u"***", u"", u"1005", u"9", u"100"};
} // namespace

TEST(StaffNumberIndex, AnswersAsAScanOfTheSameRecords)
{
    Register r;
    for (const char16_t *probe : kProbes) {
        const QString number = QString::fromUtf16(probe);
        for (const int from : {1, 2, 3, 4}) {
            EXPECT_EQ(r.index.Find(number, from), r.staff.Find(number, from, 7))
                << QString(number).toStdString() << " from " << from;
        }
    }
    // A record changed or added is taken in by Set, as the file then reads.
    r.index.Set(2, QStringLiteral("2002"));
    r.index.Set(8, QStringLiteral(" 1001"));
    r.index.Set(10, QStringLiteral("beyond")); // not next to the last: ignored
    EXPECT_EQ(r.index.Last(), 8);
    EXPECT_EQ(r.index.Find(QStringLiteral("1001"), 1), 3);
    EXPECT_EQ(r.index.Find(QStringLiteral("1001"), 4), 8);
    EXPECT_EQ(r.index.Find(QStringLiteral("2002")), 2);
    EXPECT_FALSE(r.index.Find(QStringLiteral("beyond")).has_value());
}

TEST(StaffLookup, TheTerminalsLookupRefusesWithACode)
{
    Register r;
    const struct
    {
        const char16_t *number;
        std::optional<LookupError> refused;
        int staffRecord;
    } cases[] = {
        {u"1001", std::nullopt, 2}, // the first of two with the number
        {u" 1 0 0 1", std::nullopt, 2},
        {u"1006", std::nullopt, 6},
        {u"10060000000", LookupError::TooLong, 0}, // 11 characters
        {u"***", LookupError::Unknown, 0},         // the deletion mark is nobody
        {u"", LookupError::Unknown, 0},
        {u"9999", LookupError::Unknown, 0},
        {u"1005", LookupError::Unpaired, 0}, // RecordNo 0 names no attendance record
    };
    for (const auto &c : cases) {
        const QString number = QString::fromUtf16(c.number);
        const Result<PunchMember> member = LookUpPunchMember(r.index, r.staff, number);
        EXPECT_EQ(member.ok(), !c.refused.has_value()) << number.toStdString();
        if (c.refused) {
            EXPECT_EQ(member.code().as<LookupError>(), c.refused) << number.toStdString();
            EXPECT_FALSE(member.error().isEmpty());
        } else if (member) {
            EXPECT_EQ(member->staffRecord, c.staffRecord);
            EXPECT_EQ(member->attendanceRecord, c.staffRecord);
        }
    }

    // An index older than the file answers nothing rather than another member.
    StaffRecord changed = r.staff.Read(6);
    changed.staffNumber = QStringLiteral("2006");
    ASSERT_TRUE(r.staff.Write(6, changed).ok());
    EXPECT_EQ(LookUpPunchMember(r.index, r.staff, QStringLiteral("1006")).code().as<LookupError>(),
              LookupError::Unknown);
}

TEST(PunchRules, APunchFromAnotherDeviceMeetsTheRulesInOrder)
{
    Register r;
    const Result<Schedule> schedule = LoadSchedule(test::TerminalParams());
    ASSERT_TRUE(schedule.ok()) << schedule.error().toStdString();
    // Record 6's month 3 already holds 2024.
    AttendanceRecord later = r.attendance.Read(6);
    later.SetYear(3, 2024);
    ASSERT_TRUE(r.attendance.Write(6, later).ok());

    const QDate today(2023, 3, 10);
    const struct
    {
        const char16_t *number;
        QDate date;
        int seconds;
        ErrorCode refused;
    } cases[] = {
        {u"9999", QDate(2023, 3, 10), 3600, LookupError::Unknown}, // the lookup comes first
        {u"1005", QDate(2023, 3, 11), 3600, LookupError::Unpaired},
        {u"1001", QDate(2023, 3, 11), 3600, PunchError::OutsideWindow}, // then the window
        {u"1001", QDate(2023, 3, 11), 7 * 3600 + 55 * 60, PunchError::FutureDate},
        // then the age: the attendance year before today's (2023) is the oldest
        {u"1006", QDate(1950, 3, 10), 7 * 3600 + 55 * 60, PunchError::TooOld},
        {u"1001", QDate(2021, 12, 25), 7 * 3600 + 55 * 60, PunchError::TooOld}, // month 12 of 2021
        {u"1001", QDate(2021, 12, 26), 7 * 3600 + 55 * 60, {}},                 // month 1 of 2022
        {u"1006", QDate(2023, 3, 10), 7 * 3600 + 55 * 60, PunchError::Superseded},
        {u"1006", QDate(2025, 3, 10), 7 * 3600 + 55 * 60, PunchError::FutureDate},
        {u"1001", QDate(2023, 3, 10), 7 * 3600 + 55 * 60, {}},
    };
    for (const auto &c : cases) {
        const QString number = QString::fromUtf16(c.number);
        const Result<PunchPlan> plan =
            CheckPunch(r.index, r.staff, r.attendance, *schedule, 25, number, c.date, c.seconds, today);
        EXPECT_EQ(plan.code(), c.refused) << number.toStdString() << ' ' << c.date.toString().toStdString();
        EXPECT_EQ(plan.ok(), c.refused == ErrorCode());
        if (plan) {
            EXPECT_EQ(plan->member.attendanceRecord, 2);
            EXPECT_EQ(plan->place, PlaceOf(c.date, 25));
            EXPECT_EQ(plan->kind.text, QStringLiteral("上午上班"));
        }
    }
    // Without a today every date passes.
    EXPECT_TRUE(CheckPunch(r.index, r.staff, r.attendance, *schedule, 25, QStringLiteral("1001"),
                           QDate(2030, 1, 2), 7 * 3600 + 55 * 60, QDate())
                    .ok());
}

// Played through without writing, a run of punches is answered as filing
// them one after another answers them, and names the yearly copies the
// filing then makes.
TEST(PunchRehearsal, AnswersAsFilingDoesAndNamesTheYearlyCopiesItWouldMake)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    test::AddStaff(dir.path(), 3, QStringLiteral("1002"), QStringLiteral("李四"));
    const Result<Schedule> schedule = LoadSchedule(test::TerminalParams());
    ASSERT_TRUE(schedule.ok());
    const PunchKind morning = *ClassifyNow(*schedule, 7 * 3600 + 55 * 60);
    const PunchKind evening = *ClassifyNow(*schedule, 17 * 3600 + 55 * 60);
    {
        // 1001's month 3 holds 2021, with the 5th punched in the morning.
        AttendanceFile file(dir.path());
        ASSERT_TRUE(file.Open().ok());
        AttendanceRecord a = file.Read(2);
        a.SetYear(3, 2021);
        a.SetStatusWord(5, 3, morning.bit);
        ASSERT_TRUE(file.Write(2, a).ok());
    }
    const struct
    {
        int record, month, year, position;
        const PunchKind &kind;
    } punches[] = {
        {2, 3, 2021, 5, morning}, // already there
        {2, 3, 2022, 5, morning}, // moves 2021 aside
        {2, 3, 2022, 5, morning}, // the punch just played
        {2, 3, 2021, 6, morning}, // the month now holds a later year
        {3, 3, 2022, 1, evening}, // a month without a year takes it
        {2, 3, 2023, 5, evening}, // moves 2022 aside
        {2, 3, 2023, 5, morning}, // not the evening's kind
        {3, 4, 2023, 1, morning},
    };
    const auto planOf = [](const auto &p) {
        return PunchPlan{PunchMember{p.record, p.record}, p.kind, DayPlace{{p.month, p.year}, p.position}};
    };
    const auto answer = [](const Result<PunchResult> &r) {
        return r ? (*r == PunchResult::Recorded ? QStringLiteral("recorded") : QStringLiteral("duplicate"))
                 : QStringLiteral("refused");
    };

    AttendanceFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    const QByteArray before = dir.read(QStringLiteral("KQ_JL.DAT"));
    PunchRehearsal rehearsal(file);
    QStringList played;
    for (const auto &p : punches)
        played.append(answer(rehearsal.Play(planOf(p))));
    const QString recorded = QStringLiteral("recorded");
    const QString duplicate = QStringLiteral("duplicate");
    EXPECT_EQ(played, (QStringList{duplicate, recorded, duplicate, QStringLiteral("refused"), recorded,
                                   recorded, recorded, recorded}));
    EXPECT_EQ(rehearsal.ArchiveYears(), (QList<int>{2021, 2022}));
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JL.DAT")), before) << "nothing is written";
    EXPECT_FALSE(dir.exists(QStringLiteral("KQ_JL_2021.DAT")));

    // Filed for real, as CheckPunch lets them through.
    QStringList filed;
    AttendanceRecord buffer;
    for (const auto &p : punches) {
        if (file.Read(p.record).YearOf(p.month) > p.year) {
            filed.append(QStringLiteral("refused"));
            continue;
        }
        filed.append(
            answer(RecordPunch(file, buffer, p.record, DayPlace{{p.month, p.year}, p.position}, p.kind)));
    }
    EXPECT_EQ(filed, played);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("KQ_JL_*")}, QDir::Files),
              (QStringList{QStringLiteral("KQ_JL_2021.DAT"), QStringLiteral("KQ_JL_2022.DAT")}));
}

// The staff editor's refusals carry their codes; the tool names a report's
// status by them, never by the message.
TEST(StaffEditCodes, EveryRefusalOfAnAddHasItsCode)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("张三"));
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open().ok());
    const struct
    {
        const char16_t *name;
        const char16_t *number;
        const char16_t *date;
        const char16_t *wage;
        StaffEditError code;
    } cases[] = {
        {u" ", u"1002", u"2003-9-1", u"0", StaffEditError::NameRequired},
        {u"李四", u" ", u"2003-9-1", u"0", StaffEditError::NumberRequired},
        {u"李四", u"1234567890123", u"2003-9-1", u"0", StaffEditError::NumberTooLong},
        {u"李四", u"1002\U0001F600", u"2003-9-1", u"0", StaffEditError::NumberNotEncodable},
        {u"李四", u"1002", u"2003-2-30", u"0", StaffEditError::BadDate},
        {u"李四", u" 1001", u"2003-9-1", u"0", StaffEditError::DuplicateNumber},
        {u"李四", u"***", u"2003-9-1", u"0", StaffEditError::DeletionMark},
        {u"李四", u"1002", u"2003-9-1", u"40000", StaffEditError::WageGradeOutOfRange},
    };
    for (const auto &c : cases) {
        StaffForm form;
        form[NameBox] = QString::fromUtf16(c.name);
        form[StaffNumberBox] = QString::fromUtf16(c.number);
        form[SeniorityDateBox] = QString::fromUtf16(c.date);
        form[WageGradeBox] = QString::fromUtf16(c.wage);
        const EditResult result = reg.Add(form);
        EXPECT_NE(result.outcome, EditOutcome::Written) << form[StaffNumberBox].toStdString();
        EXPECT_EQ(result.code.as<StaffEditError>(), c.code) << form[StaffNumberBox].toStdString();
    }
    EXPECT_EQ(reg.LastRecordNo(), 2);
}
