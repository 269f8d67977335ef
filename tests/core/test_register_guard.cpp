// Writers refuse a damaged register, the data directory has one writer, the
// yearly copy keeps every punch, and a full disk leaves consistent files.
#include "core/processing/DayRemark.h"
#include "core/records/Attendance.h"
#include "core/records/Bytes.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/shell/Startup.h"
#include "core/staff/StaffRegister.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"
#include "support/DiskFull.h"
#include "support/LockHolder.h"
#include "support/RegisterDamage.h"
#include "support/TempDir.h"
#include "support/TerminalData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace kq;
using namespace kq::staff;
using namespace kq::reg;

namespace {

const QDate kToday(2024, 3, 10);

PunchKind Kind(std::int32_t bit, int flag)
{
    PunchKind k;
    k.bit = bit;
    k.flag = flag;
    return k;
}

// Three members 1001, 1002, 1003 at records 2 to 4, each with a punch.
void ThreeMembers(const QString &dataDir)
{
    test::AddStaff(dataDir, 2, QStringLiteral("1001"), QStringLiteral("张三"));
    test::AddStaff(dataDir, 3, QStringLiteral("1002"), QStringLiteral("李四"));
    test::AddStaff(dataDir, 4, QStringLiteral("1003"), QStringLiteral("王五"));
    AttendanceFile attendance(dataDir);
    ASSERT_TRUE(attendance.Open().ok());
    for (int n = 2; n <= 4; ++n) {
        AttendanceRecord a = attendance.Read(n);
        a.SetStatusWord(5, 3, 85);
        ASSERT_TRUE(attendance.Write(n, a).ok());
    }
}

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Damage
{
    const char *name;
    std::function<void(const QString &)> apply;
    const char *code; // the fault the message names
};

const std::vector<Damage> &Damages()
{
    static const std::vector<Damage> damages = {
        {"header 0", [](const QString &d) { test::SetStaffHeader(d, 0); }, "header_invalid"},
        {"header negative", [](const QString &d) { test::SetStaffHeader(d, -5); }, "header_invalid"},
        {"header below the live pairs", [](const QString &d) { test::SetStaffHeader(d, 2); },
         "header_below_pairs"},
        {"staff file emptied", [](const QString &d) { QFile(StaffFile::PathIn(d)).resize(0); },
         "attendance_without_staff"},
        {"staff file missing", [](const QString &d) { QFile::remove(StaffFile::PathIn(d)); },
         "attendance_without_staff"},
        {"attendance file emptied", [](const QString &d) { QFile(AttendanceFile::PathIn(d)).resize(0); },
         "attendance_missing"},
        {"a RecordNo pointing at another member", [](const QString &d) { test::SetStaffRecordNo(d, 4, 2); },
         "key_mismatch"},
    };
    return damages;
}

// Every writer of the core, each given a damaged register.
struct Writer
{
    const char *name;
    std::function<QString(const QString &)> write; // the refusal, or empty when it wrote
};

const std::vector<Writer> &Writers()
{
    static const std::vector<Writer> writers = {
        {"staff editor / staff import",
         [](const QString &d) {
             StaffRegister reg(d);
             const Status opened = reg.Open();
             if (!opened)
                 return opened.error();
             StaffForm form;
             form[NameBox] = QStringLiteral("新人");
             form[StaffNumberBox] = QStringLiteral("2001");
             form[SeniorityDateBox] = QStringLiteral("2020-1-1");
             form[WageGradeBox] = QStringLiteral("1");
             static_cast<void>(reg.Add(form));
             return QString();
         }},
        {"compaction",
         [](const QString &d) {
             const Result<int> r = CompactRegister(d, kToday);
             return r ? QString() : r.error();
         }},
        {"staff delete",
         [](const QString &d) {
             const Result<int> r = DeleteStaffNumber(d, QStringLiteral("1002"));
             return r ? QString() : r.error();
         }},
        {"remark",
         [](const QString &d) {
             AttendanceFile attendance(d);
             RemarksFile remarks(d);
             if (!attendance.Open() || !remarks.Open())
                 return QStringLiteral("not opened");
             AttendanceRecord buffer;
             const auto r =
                 SaveDayRemark(attendance.DataDir(), RemarkTarget{2, 0, {}, DayPlace{{3, 2024}, 5}},
                               QStringLiteral("x"), buffer);
             return r ? QString() : r.error();
         }},
        {"writers' entry",
         [](const QString &d) {
             const Status s = PrepareDataForWriting(d);
             return s ? QString() : s.error();
         }},
    };
    return writers;
}

} // namespace

// The compaction copies the records without looking at their keys again,
// trusting the check of the door its register came through: a register held
// with its lock alone, never checked, is refused, even a damaged one.
TEST(RegisterGuard, TheCompactionOfARegisterNotOpenedThroughItsDoorIsRefused)
{
    test::TempDir dir;
    ThreeMembers(dir.path());
    test::SetStaffRecordNo(dir.path(), 4, 2);
    const QByteArray staff = Bytes(StaffFile::PathIn(dir.path()));
    const QByteArray attendance = Bytes(AttendanceFile::PathIn(dir.path()));
    Result<std::unique_ptr<Register>> held = Register::Hold(dir.path());
    ASSERT_TRUE(held.ok()) << held.error().toStdString();
    const Result<int> r = CompactOpenRegister(**held, kToday);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(Bytes(StaffFile::PathIn(dir.path())), staff);
    EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendance);
}

// A register that the check flags is never written: the writer refuses with
// a message naming the fault and the repair, and both files stay as they were.
TEST(RegisterGuard, EveryWriterRefusesADamagedRegisterAndWritesNothing)
{
    for (const Damage &damage : Damages()) {
        for (const Writer &writer : Writers()) {
            test::TempDir dir;
            ThreeMembers(dir.path());
            damage.apply(dir.path());
            const QByteArray staff = Bytes(StaffFile::PathIn(dir.path()));
            const QByteArray attendance = Bytes(AttendanceFile::PathIn(dir.path()));
            const QString refusal = writer.write(dir.path());
            const std::string what = std::string(damage.name) + " / " + writer.name;
            EXPECT_TRUE(refusal.contains(QStringLiteral("kqctl repair")))
                << what << ": " << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QString::fromLatin1(damage.code)))
                << what << ": " << refusal.toStdString();
            EXPECT_EQ(Bytes(StaffFile::PathIn(dir.path())), staff) << what;
            EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendance) << what;
        }
    }
}

TEST(RegisterGuard, ASoundRegisterIsWrittenAsBefore)
{
    for (const Writer &writer : Writers()) {
        test::TempDir dir;
        ThreeMembers(dir.path());
        EXPECT_TRUE(InspectRegister(dir.path()).Sound());
        EXPECT_EQ(writer.write(dir.path()), QString()) << writer.name;
    }
    // A new data directory is no damaged register.
    test::TempDir fresh;
    EXPECT_TRUE(InspectRegister(fresh.path()).Sound());
}

// One damaged RecordNo made the compaction give one member's history to
// another and drop the first's: pairs are matched by their keys too.
TEST(RegisterGuard, CompactionPairsByTheAttendanceKey)
{
    test::TempDir dir;
    ThreeMembers(dir.path());
    {
        AttendanceFile attendance(dir.path());
        ASSERT_TRUE(attendance.Open().ok());
        AttendanceRecord a = attendance.Read(4);
        a.SetStatusWord(9, 3, 86);
        ASSERT_TRUE(attendance.Write(4, a).ok());
    }
    test::SetStaffRecordNo(dir.path(), 4, 3);
    const QByteArray attendance = Bytes(AttendanceFile::PathIn(dir.path()));
    const Result<int> r = CompactRegister(dir.path(), kToday);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("key_mismatch"))) << r.error().toStdString();
    EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendance);
    EXPECT_EQ(test::ReadAttendance(dir.path(), 4).StatusWord(9, 3), 86);
}

// The staff number is compared as it will be stored: cut to 12 bytes of
// code page 936, where a character outside it becomes "?".
TEST(StaffNumberStoredForm, DuplicatesThroughCuttingOrEncodingAreRefused)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open().ok());
    const auto add = [&reg](const QString &number) {
        StaffForm form;
        form[NameBox] = QStringLiteral("甲");
        form[StaffNumberBox] = number;
        form[SeniorityDateBox] = QStringLiteral("2020-1-1");
        return reg.Add(form);
    };
    ASSERT_EQ(add(QStringLiteral("100000000001")).outcome, EditOutcome::Written);
    ASSERT_EQ(add(QStringLiteral("1001?")).outcome, EditOutcome::Written);
    ASSERT_EQ(add(QStringLiteral("工号六个汉字")).outcome, EditOutcome::Written);
    struct Case
    {
        QString number;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("100000000001X"), kMsgNumberTooLong},  // would be stored as the first
        {QStringLiteral("1001😀"), kMsgNumberNotEncodable},     // would be stored as "1001?"
        {QStringLiteral("工号六个汉字多"), kMsgNumberTooLong}, // 14 bytes
        {QStringLiteral("한국"), kMsgNumberNotEncodable},
    };
    for (const Case &c : cases) {
        const EditResult r = add(c.number);
        EXPECT_EQ(r.outcome, EditOutcome::Message) << c.number.toStdString();
        EXPECT_EQ(r.message, c.message) << c.number.toStdString();
    }
    EXPECT_EQ(reg.LastRecordNo(), 4);
    EXPECT_EQ(add(QStringLiteral(" 1001 ?")).outcome, EditOutcome::Beep) << "spaces still do not count";
    EXPECT_EQ(StoredStaffNumber(QStringLiteral("ab12        ")).value(), QStringLiteral("ab12"));
}

// A number is plain text a reader can tell from every other: nothing
// unseen in it, full-width digits and letters the same as ASCII ones, and
// no letter of another script passing for an ASCII one.
TEST(StaffNumberStoredForm, NumbersThatOnlyLookTheSameAreOneMemberOrRefused)
{
    test::TempDir dir;
    StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open().ok());
    const auto add = [&reg](const QString &number) {
        StaffForm form;
        form[NameBox] = QStringLiteral("甲");
        form[StaffNumberBox] = number;
        form[SeniorityDateBox] = QStringLiteral("2020-1-1");
        return reg.Add(form);
    };
    ASSERT_EQ(add(QStringLiteral("1001")).outcome, EditOutcome::Written);
    ASSERT_EQ(add(QStringLiteral("ABC")).outcome, EditOutcome::Written);
    struct Case
    {
        QString number;
        EditOutcome outcome;
        StaffEditError code;
        QString within; // in the message
    };
    const Case cases[] = {
        {QStringLiteral("１００１"), EditOutcome::Beep, StaffEditError::DuplicateNumber, {}},
        {QStringLiteral("　1001　"), EditOutcome::Beep, StaffEditError::DuplicateNumber, {}},
        {QStringLiteral("1001а"), EditOutcome::Message, StaffEditError::NumberLookAlike,
         QStringLiteral("“а”（U+0430）")},
        {QStringLiteral("1О01"), EditOutcome::Message, StaffEditError::NumberLookAlike,
         QStringLiteral("U+041E")},
        {QStringLiteral("Ⅹ12"), EditOutcome::Message, StaffEditError::NumberLookAlike,
         QStringLiteral("U+2169")},
        {QStringLiteral("АВС"), EditOutcome::Message, StaffEditError::NumberLookAlike,
         QStringLiteral("ABC（记录 3）")},
        {QStringLiteral("10\x1b[2J01"), EditOutcome::Message, StaffEditError::NumberNotPrintable,
         kMsgNumberNotPrintable},
        {QStringLiteral("1002\x7f"), EditOutcome::Message, StaffEditError::NumberNotPrintable,
         kMsgNumberNotPrintable},
        {QStringLiteral("10\u200b02"), EditOutcome::Message, StaffEditError::NumberNotPrintable,
         kMsgNumberNotPrintable},
        {QStringLiteral("1002\t"), EditOutcome::Message, StaffEditError::NumberNotPrintable,
         kMsgNumberNotPrintable},
    };
    for (const Case &c : cases) {
        const EditResult r = add(c.number);
        EXPECT_EQ(r.outcome, c.outcome) << c.number.toStdString();
        EXPECT_EQ(r.code.as<StaffEditError>(), c.code) << c.number.toStdString();
        EXPECT_TRUE(r.message.contains(c.within))
            << c.number.toStdString() << ": " << r.message.toStdString();
    }
    EXPECT_EQ(reg.LastRecordNo(), 3);

    // A full-width number is stored in ASCII; a number all of another
    // script that passes for nobody's is taken.
    ASSERT_EQ(add(QStringLiteral("Ａ１２")).outcome, EditOutcome::Written);
    EXPECT_EQ(reg.Current().staffNumber.trimmed(), QStringLiteral("A12"));
    EXPECT_EQ(add(QStringLiteral("ABC")).outcome, EditOutcome::Beep);
    EXPECT_EQ(add(QStringLiteral("ПРОБА")).outcome, EditOutcome::Written);
}

// A stray marker beside an empty KQ_JL.tem emptied KQ_JL.DAT at the next
// opening: only a whole, consistent new pair is put in place.
TEST(CompactionRecovery, ATemporaryPairThatIsNotWholeIsMovedAsideAndTheOldPairKept)
{
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> leftovers = {
        {"empty attendance",
         [](const QString &d) {
             QFile::copy(StaffFile::PathIn(d), StaffTemporaryIn(d));
             QFile(AttendanceTemporaryIn(d)).open(QIODevice::WriteOnly);
         }},
        {"both empty",
         [](const QString &d) {
             QFile(StaffTemporaryIn(d)).open(QIODevice::WriteOnly);
             QFile(AttendanceTemporaryIn(d)).open(QIODevice::WriteOnly);
         }},
        {"attendance cut short",
         [](const QString &d) {
             QFile::copy(StaffFile::PathIn(d), StaffTemporaryIn(d));
             QFile::copy(AttendanceFile::PathIn(d), AttendanceTemporaryIn(d));
             QFile(AttendanceTemporaryIn(d)).resize(3 * kAttendanceRecordLength);
         }},
    };
    for (const auto &[name, make] : leftovers) {
        test::TempDir dir;
        ThreeMembers(dir.path());
        make(dir.path());
        QFile(CompactionMarkerIn(dir.path())).open(QIODevice::WriteOnly);
        const QByteArray staff = Bytes(StaffFile::PathIn(dir.path()));
        const QByteArray attendance = Bytes(AttendanceFile::PathIn(dir.path()));
        EXPECT_EQ(InspectCompaction(dir.path()).kind, CompactionState::Kind::Broken) << name;
        const Status s = RecoverInterruptedCompaction(dir.path());
        EXPECT_FALSE(s.ok()) << name;
        EXPECT_EQ(Bytes(StaffFile::PathIn(dir.path())), staff) << name;
        EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendance) << name;
        EXPECT_FALSE(QFile::exists(CompactionMarkerIn(dir.path()))) << name;
        EXPECT_FALSE(QFile::exists(StaffTemporaryIn(dir.path()))) << name;
        EXPECT_FALSE(QFile::exists(AttendanceTemporaryIn(dir.path()))) << name;
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tem.*")}, QDir::Files).size(), 2) << name;
        EXPECT_TRUE(RecoverInterruptedCompaction(dir.path()).ok()) << name << ": the next opening goes on";
    }
}

// Stopped at any step, the compaction leaves a pair the next opening puts
// right: the old one or the new one, never a refusal.
TEST(CompactionRecovery, AWholeNewPairIsStillPutInPlace)
{
    for (int stop = 0; stop < 12; ++stop) {
        test::TempDir d;
        ThreeMembers(d.path());
        ASSERT_TRUE(DeleteStaffNumber(d.path(), QStringLiteral("1002")).ok());
        static_cast<void>(
            CompactRegister(d.path(), kToday, 0, [stop](int boundary) { return boundary < stop; }));
        ASSERT_TRUE(RecoverInterruptedCompaction(d.path()).ok()) << stop;
        StaffFile staff(d.path());
        ASSERT_TRUE(staff.OpenReadOnly().ok());
        EXPECT_TRUE(staff.LastRecordNo() == 4 || staff.LastRecordNo() == 3) << stop;
        EXPECT_TRUE(InspectRegister(d.path()).Sound()) << stop;
    }
}

// A punch recorded into a member's month of the old year after the yearly
// copy was made was lost at that member's first write of the new year.
TEST(YearlyCopy, HoldsEveryPunchItsClearReplaced)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("甲"));
    test::AddStaff(dir.path(), 3, QStringLiteral("1002"), QStringLiteral("乙"));
    AttendanceFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    AttendanceRecord buffer;
    const PunchKind morning = Kind(1, 1);
    const PunchKind evening = Kind(64, 7);
    const auto punch = [&](int recordNo, int year, int position, const PunchKind &kind) {
        const Result<PunchResult> r =
            RecordPunch(file, buffer, recordNo, DayPlace{{1, year}, position}, kind);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
    };
    punch(2, 2023, 3, morning);
    punch(3, 2023, 3, morning);
    punch(2, 2024, 4, morning);  // the copy of the 2023 file is made here
    punch(3, 2023, 20, evening); // a late punch into the member's open 2023 month
    punch(3, 2024, 4, morning);  // the member's first write of 2024 clears it
    const QByteArray archive = Bytes(AttendanceFile::ArchivePathIn(dir.path(), 2023));
    ASSERT_GE(archive.size(), 3 * kAttendanceRecordLength);
    const AttendanceRecord kept = AttendanceRecord::FromBytes(archive.mid(2 * kAttendanceRecordLength));
    EXPECT_EQ(kept.StatusWord(3, 1), 1);
    EXPECT_EQ(kept.StatusWord(20, 1), 64) << "the late punch is in the yearly copy";
    EXPECT_EQ(kept.YearOf(1), 2023);
    EXPECT_EQ(file.Read(3).StatusWord(20, 1), 0);
}

// After a compaction renumbered the members, the month goes to the member's
// own record of the copy, found by the key.
TEST(YearlyCopy, FindsTheMemberByKeyAfterRenumbering)
{
    test::TempDir dir;
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("甲"));
    test::AddStaff(dir.path(), 3, QStringLiteral("1002"), QStringLiteral("乙"));
    AttendanceFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    AttendanceRecord buffer;
    const PunchKind morning = Kind(1, 1);
    ASSERT_TRUE(RecordPunch(file, buffer, 2, DayPlace{{1, 2023}, 3}, morning).ok());
    ASSERT_TRUE(RecordPunch(file, buffer, 3, DayPlace{{1, 2023}, 5}, morning).ok());
    ASSERT_TRUE(RecordPunch(file, buffer, 2, DayPlace{{1, 2024}, 4}, morning).ok());
    file.Close();
    ASSERT_TRUE(DeleteStaffNumber(dir.path(), QStringLiteral("1001")).ok());
    ASSERT_TRUE(CompactRegister(dir.path(), kToday).ok()); // 1002 is now record 2
    ASSERT_TRUE(file.Open().ok());
    ASSERT_TRUE(RecordPunch(file, buffer, 2, DayPlace{{1, 2024}, 4}, morning).ok());
    const QByteArray archive = Bytes(AttendanceFile::ArchivePathIn(dir.path(), 2023));
    const AttendanceRecord first = AttendanceRecord::FromBytes(archive.mid(kAttendanceRecordLength, 3500));
    const AttendanceRecord second =
        AttendanceRecord::FromBytes(archive.mid(2 * kAttendanceRecordLength, 3500));
    EXPECT_EQ(StripSpaces(first.StaffKey()), QStringLiteral("1001"));
    EXPECT_EQ(first.StatusWord(3, 1), 1) << "the other member's copy is untouched";
    EXPECT_EQ(first.StatusWord(5, 1), 0);
    EXPECT_EQ(StripSpaces(second.StaffKey()), QStringLiteral("1002"));
    EXPECT_EQ(second.StatusWord(5, 1), 1);
}

// A lock file left empty or garbled by a power cut blocked every write for
// good; a lock path that cannot be used said "in use".
TEST(Locks, AnUnreadableLockOfAGoneHolderIsTakenOver)
{
    for (const QByteArray &content :
         {QByteArray(), QByteArray("\x01\x02garbage\n\xff"), QByteArray("x\ny\nz\n")}) {
        test::TempDir dir;
        dir.write(QStringLiteral("kq.lock"), content);
        InstanceLock lock(dir.path());
        EXPECT_EQ(lock.Take(), InstanceLock::Outcome::Taken) << content.toStdString();
        dir.write(QStringLiteral("kq-data.lock"), content);
        DataLock data(dir.path());
        EXPECT_EQ(data.Take(), InstanceLock::Outcome::Taken) << content.toStdString();
    }
}

TEST(Locks, ALockPathThatIsADirectorySaysSo)
{
    test::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("kq.lock")));
    InstanceLock lock(dir.path());
    EXPECT_EQ(lock.Take(), InstanceLock::Outcome::Failed);
    EXPECT_TRUE(lock.Problem().contains(QStringLiteral("目录"))) << lock.Problem().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir(kDataLockName));
    DataLock data(dir.path());
    EXPECT_EQ(data.Take(), InstanceLock::Outcome::Failed);
    EXPECT_TRUE(data.Message().contains(QStringLiteral("目录"))) << data.Message().toStdString();
}

// Two program directories may name one data directory: its own lock keeps
// a second process out, while one process's writers share it.
TEST(Locks, TheDataDirectoryHasOneWritingProcess)
{
    test::TempDir dir;
    std::optional<test::DataLockHeldElsewhere> other(std::in_place, dir.path());
    ASSERT_TRUE(other->Held());
    DataLock mine(dir.path());
    EXPECT_EQ(mine.Take(), InstanceLock::Outcome::HeldByAnother);
    EXPECT_TRUE(mine.Message().contains(kDataLockName));
    test::AddStaff(dir.path(), 2, QStringLiteral("1001"), QStringLiteral("甲"));
    StaffRegister reg(dir.path());
    EXPECT_FALSE(reg.Open().ok());
    EXPECT_FALSE(DeleteStaffNumber(dir.path(), QStringLiteral("1001")).ok());
    EXPECT_FALSE(CompactRegister(dir.path(), kToday).ok());
    other.reset();
    // The holder is gone: its lock is taken over, and shared in this process.
    EXPECT_EQ(mine.Take(), InstanceLock::Outcome::Taken);
    DataLock again(dir.path());
    EXPECT_EQ(again.Take(), InstanceLock::Outcome::Taken);
    EXPECT_TRUE(reg.Open().ok());
}

// Eight program directories on one data directory after a power cut left
// its lock file empty: eight processes each go 500 rounds of taking the data
// lock, reading a count, writing it back one higher and letting go. Two
// holders at once would lose an increment, as they lost members and dates.
TEST(Locks, EightProgramDirectoriesNeverHoldTheDataLockAtOnce)
{
    test::TempDir dir;
    const QString count = dir.file(QStringLiteral("count"));
    const auto readCount = [&count] {
        QFile f(count);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : -1;
    };
    constexpr int kRounds = 500;
    constexpr int kWriters = 8;
    dir.write(QStringLiteral("count"), "0");
    dir.write(kDataLockName, {});
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            char c;
            static_cast<void>(::read(go[0], &c, 1)); // all start when the pipe closes
            for (int round = 0; round < kRounds; ++round) {
                DataLock lock(dir.path());
                InstanceLock::Outcome taken;
                while ((taken = lock.Take()) == InstanceLock::Outcome::HeldByAnother)
                    ::sched_yield();
                if (taken != InstanceLock::Outcome::Taken)
                    ::_exit(2);
                const int seen = readCount();
                ::sched_yield();
                QFile f(count);
                if (seen < 0 || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    f.write(QByteArray::number(seen + 1)) <= 0)
                    ::_exit(3);
            }
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readCount(), kRounds * kWriters);
}

using test::DiskFullAt;

// A staff add that the disk refuses half way leaves no half-added member:
// the register is as before and the next add goes on from it.
TEST(FullDisk, AStaffAddIsTakenBackWhole)
{
    for (const rlim_t limit : {rlim_t(4 * kStaffRecordLength), rlim_t(4 * kAttendanceRecordLength)}) {
        test::TempDir dir;
        ThreeMembers(dir.path());
        // Records 2 to 4 and their headers fill the files exactly.
        const QByteArray staff = Bytes(StaffFile::PathIn(dir.path()));
        const QByteArray attendance = Bytes(AttendanceFile::PathIn(dir.path()));
        StaffRegister reg(dir.path());
        ASSERT_TRUE(reg.Open().ok());
        StaffForm form;
        form[NameBox] = QStringLiteral("新人");
        form[StaffNumberBox] = QStringLiteral("2001");
        form[SeniorityDateBox] = QStringLiteral("2020-1-1");
        {
            DiskFullAt full(limit);
            const EditResult r = reg.Add(form);
            EXPECT_EQ(r.outcome, EditOutcome::Failed) << limit;
            EXPECT_TRUE(r.message.contains(QStringLiteral("无法写入"))) << r.message.toStdString();
        }
        EXPECT_EQ(reg.LastRecordNo(), 4);
        reg.Close();
        EXPECT_EQ(Bytes(StaffFile::PathIn(dir.path())), staff) << limit;
        EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendance) << limit;
        EXPECT_TRUE(InspectRegister(dir.path()).Sound());
        ASSERT_TRUE(reg.Open().ok());
        EXPECT_EQ(reg.Add(form).outcome, EditOutcome::Written);
        EXPECT_EQ(reg.LastRecordNo(), 5);
    }
}

// Each write path meets a full disk: it says so, and leaves no file half
// written and nothing that reads as done.
TEST(FullDisk, EveryWritePathFailsCleanly)
{
    // Remark: the text is not left half appended, and no pointer names it.
    {
        test::TempDir dir;
        ThreeMembers(dir.path());
        AttendanceFile attendance(dir.path());
        RemarksFile remarks(dir.path());
        ASSERT_TRUE(attendance.Open().ok());
        ASSERT_TRUE(remarks.Open().ok());
        ASSERT_TRUE(remarks.Append(QStringLiteral("早先的备注")).ok());
        const QByteArray before = Bytes(RemarksFile::PathIn(dir.path()));
        AttendanceRecord buffer;
        DiskFullAt full(rlim_t(before.size() + 3));
        const auto r = SaveDayRemark(attendance.DataDir(), RemarkTarget{2, 0, {}, DayPlace{{3, 2024}, 5}},
                                     QStringLiteral("病假一天"), buffer);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(Bytes(RemarksFile::PathIn(dir.path())), before);
        EXPECT_EQ(attendance.Read(2).RemarkPointer(5, 3), 0);
    }
    // Yearly copy: no copy, no part of one, and the month is not cleared.
    {
        test::TempDir dir;
        ThreeMembers(dir.path());
        AttendanceFile attendance(dir.path());
        ASSERT_TRUE(attendance.Open().ok());
        AttendanceRecord buffer;
        ASSERT_TRUE(RecordPunch(attendance, buffer, 2, DayPlace{{1, 2023}, 3}, Kind(1, 1)).ok());
        const QByteArray before = Bytes(AttendanceFile::PathIn(dir.path()));
        {
            DiskFullAt full(rlim_t(2 * kAttendanceRecordLength));
            const auto r = RecordPunch(attendance, buffer, 2, DayPlace{{1, 2024}, 3}, Kind(1, 1));
            EXPECT_FALSE(r.ok());
        }
        EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), before);
        EXPECT_FALSE(QFile::exists(AttendanceFile::ArchivePathIn(dir.path(), 2023)));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    }
    // Compaction: the old pair stays, no temporary file is left.
    {
        test::TempDir dir;
        ThreeMembers(dir.path());
        ASSERT_TRUE(DeleteStaffNumber(dir.path(), QStringLiteral("1002")).ok());
        const QByteArray staff = Bytes(StaffFile::PathIn(dir.path()));
        const QByteArray attendance = Bytes(AttendanceFile::PathIn(dir.path()));
        {
            DiskFullAt full(rlim_t(2 * kAttendanceRecordLength));
            EXPECT_FALSE(CompactRegister(dir.path(), kToday).ok());
        }
        EXPECT_EQ(Bytes(StaffFile::PathIn(dir.path())), staff);
        EXPECT_EQ(Bytes(AttendanceFile::PathIn(dir.path())), attendance);
        EXPECT_FALSE(QFile::exists(StaffTemporaryIn(dir.path())));
        EXPECT_FALSE(QFile::exists(AttendanceTemporaryIn(dir.path())));
        EXPECT_TRUE(InspectRegister(dir.path()).Sound());
    }
    // A record that would extend a file: not left there in part.
    {
        test::TempDir dir;
        RecordFile file(dir.file(QStringLiteral("r.dat")), 100);
        ASSERT_TRUE(file.Open().ok());
        ASSERT_TRUE(file.Write(1, QByteArray(100, 'a')).ok());
        DiskFullAt full(150);
        EXPECT_FALSE(file.Write(2, QByteArray(100, 'b')).ok());
        EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("r.dat"))).size(), 100);
        // Nor a block of records.
        EXPECT_FALSE(file.WriteBlockUnsynced(2, QByteArray(200, 'c')).ok());
        EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("r.dat"))).size(), 100);
    }
}
