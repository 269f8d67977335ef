/*
 * Tests the hash-chained journal. A Journal opened on a directory appends numbered lines, one file
 * per year. Read walks all those files line by line and lists each problem it finds, and CheckEnd
 * judges only the tail. The helpers write three punches and read lines back, and they split and
 * rejoin a file's raw lines so a test can damage them. The tests cover a second writer carrying on
 * the chain, each kind of damage, an unfinished last line being cut off, refusal behind a damaged
 * end, year files, links, and the writers that journal staff edits and remarks.
 */
#include "core/journal/DayHistory.h"
#include "core/journal/Journal.h"
#include "core/processing/DayRemark.h"
#include "core/records/Attendance.h"
#include "core/records/Staff.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

using namespace kq;
using namespace kq::journal;

namespace {
// Fixed moment so a line read back compares equal to it; tests shift it by seconds or days to give
// each append its own time.
const QDateTime kAt(QDate(2026, 3, 9), QTime(8, 1, 2));

// Reads back with user "clerk" and terminal "东门", as the round-trip test checks.
Actor Terminal()
{
    return {QStringLiteral("kq"), QStringLiteral("clerk"), QStringLiteral("pc1"), QStringLiteral("打卡"),
            QStringLiteral("东门")};
}

// A status-word change for 9 March 2026; it reads back with position 9 and date 9 March, and
// before/after hold the two words.
Change Punch(const QString &staff, int before, int after)
{
    return DayWordChange(QStringLiteral("punch"), staff, 2026, 3, 9, QDate(2026, 3, 9), before, after);
}

// Three punches written by one journal, as a terminal writes them.
void WriteThree(const QString &dir)
{
    // A fresh directory starts at sequence 1, so the three appends must return 1, 2 and 3, for
    // staff 1001 to 1003 one second apart; an ASSERT here only leaves this helper.
    Result<std::unique_ptr<Journal>> j = Journal::Open(dir);
    ASSERT_TRUE(j.ok()) << j.error().toStdString();
    for (int i = 0; i < 3; ++i) {
        const Result<qint64> seq =
            (*j)->Append(Terminal(), Punch(QString::number(1001 + i), 0, 1), kAt.addSecs(i));
        ASSERT_TRUE(seq.ok()) << seq.error().toStdString();
        EXPECT_EQ(*seq, i + 1);
    }
}

// The callback returns true to go on reading; the Reading, holding problems, lastSeq and lastHash,
// is copied out only when asked for.
std::vector<Line> ReadAll(const QString &dir, Reading *reading = nullptr)
{
    std::vector<Line> lines;
    const Reading r = Read(dir, [&lines](const Line &l) {
        lines.push_back(l);
        return true;
    });
    if (reading)
        *reading = r;
    return lines;
}

std::vector<Problem::Kind> KindsOf(const Reading &r)
{
    std::vector<Problem::Kind> kinds;
    for (const Problem &p : r.problems)
        kinds.push_back(p.kind);
    return kinds;
}

QList<QByteArray> LinesOf(const test::TempDir &dir, const QString &name)
{
    // Every line ends in a newline, so splitting leaves one empty piece at the end: "a\nb\n" gives
    // a, b and "", and the empty one is dropped.
    QList<QByteArray> lines = dir.read(name).split('\n');
    lines.removeLast();
    return lines;
}

void WriteLines(const test::TempDir &dir, const QString &name, const QList<QByteArray> &lines)
{
    // Puts back the newline after every line, so only the damage a case makes differs from a
    // journal's own layout.
    dir.write(name, lines.join('\n') + '\n');
}
} // namespace

TEST(Journal, LinesReadBackAsWrittenAndANewWriterGoesOnWithTheChain)
{
    test::TempDir dir;
    WriteThree(dir.path());
    {
        Result<std::unique_ptr<Journal>> again = Journal::Open(dir.path());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ((*again)->LastSeq(), 3);
        Change remark;
        remark.what = QStringLiteral("remark");
        remark.staff = QStringLiteral("1001");
        remark.after = QJsonObject{{QStringLiteral("text"), QStringLiteral("@上 外出")}};
        remark.reason = QStringLiteral("@上 外出");
        ASSERT_EQ(*(*again)->Append(ThisProcess(QStringLiteral("考勤处理")), remark, kAt.addSecs(60)), 4);
    }
    Reading reading;
    const std::vector<Line> lines = ReadAll(dir.path(), &reading);
    EXPECT_TRUE(reading.problems.empty());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(reading.lastSeq, 4);
    // The reading's last hash is the chain's tip, the hash of the final line.
    EXPECT_EQ(reading.lastHash, lines.back().hash);
    const Line &first = lines.front();
    EXPECT_EQ(first.seq, 1);
    EXPECT_EQ(first.at, kAt);
    EXPECT_EQ(first.who.user, QStringLiteral("clerk"));
    EXPECT_EQ(first.who.terminal, QStringLiteral("东门"));
    EXPECT_EQ(first.change.what, QStringLiteral("punch"));
    EXPECT_EQ(first.change.staff, QStringLiteral("1001"));
    EXPECT_EQ(first.change.position, 9);
    EXPECT_EQ(first.change.date, QDate(2026, 3, 9));
    // The -1 default tells a stored 0 apart from a missing value.
    EXPECT_EQ(first.change.before.toInt(-1), 0);
    EXPECT_EQ(first.change.after.toInt(), 1);
    EXPECT_EQ(lines[3].change.reason, QStringLiteral("@上 外出"));
    EXPECT_EQ(lines[3].change.after.toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("@上 外出"));
    // The file is UTF-8 JSON lines, each ending in its hash.
    const QList<QByteArray> raw = LinesOf(dir, FileName(2026));
    ASSERT_EQ(raw.size(), 4);
    // The hash member comes last, so each line ends in its quoted value and the closing brace.
    for (const QByteArray &l : raw)
        EXPECT_TRUE(l.startsWith('{') && l.contains(",\"h\":\"") && l.endsWith("\"}")) << l.constData();
}

TEST(Journal, ReadingNamesEveryKindOfDamage)
{
    struct Case
    {
        const char *name;
        std::function<void(QList<QByteArray> &)> damage;
        std::vector<Problem::Kind> found;
    };
    // Kinds are compared in order and count. A changed value keeps the sequence but breaks the
    // hash link. A removed line leaves seq 3 after seq 1, a gap, and its link no longer matches.
    // An inserted non-JSON line is reported only as unparsable, so the lines around it still
    // chain.
    const std::vector<Case> cases = {
        {"a changed value",
         [](QList<QByteArray> &l) { l[1].replace("\"1002\"", "\"1009\""); },
         {Problem::Kind::ChainBroken}},
        {"a removed line",
         [](QList<QByteArray> &l) { l.removeAt(1); },
         {Problem::Kind::SequenceGap, Problem::Kind::ChainBroken}},
        {"a line that is no line of the journal",
         [](QList<QByteArray> &l) { l.insert(1, "not json"); },
         {Problem::Kind::Unparsable}},
        {"two lines swapped",
         [](QList<QByteArray> &l) { l.swapItemsAt(0, 1); },
         {Problem::Kind::SequenceGap, Problem::Kind::ChainBroken, Problem::Kind::SequenceGap,
          Problem::Kind::SequenceGap}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        WriteThree(dir.path());
        QList<QByteArray> lines = LinesOf(dir, FileName(2026));
        c.damage(lines);
        WriteLines(dir, FileName(2026), lines);
        Reading reading;
        ReadAll(dir.path(), &reading);
        EXPECT_EQ(KindsOf(reading), c.found);
    }
}

TEST(Journal, AWriterCutsOffALineItsPredecessorDidNotFinish)
{
    test::TempDir dir;
    WriteThree(dir.path());
    const QByteArray whole = dir.read(FileName(2026));
    // A partial line with no newline, as a writer stopped mid-write leaves it.
    dir.write(FileName(2026), whole + "{\"seq\":4,\"at\":\"2026-03-");
    Reading before;
    ReadAll(dir.path(), &before);
    // Such a tail is an unended line, and CheckEnd still passes it, unlike the damaged ends tested
    // next.
    EXPECT_EQ(KindsOf(before), std::vector<Problem::Kind>{Problem::Kind::UnendedLine});
    EXPECT_TRUE(CheckEnd(dir.path()).ok());

    Result<std::unique_ptr<Journal>> j = Journal::Open(dir.path());
    ASSERT_TRUE(j.ok()) << j.error().toStdString();
    // Opening cuts the file back to the three whole lines, byte for byte, before anything is
    // appended.
    EXPECT_EQ(dir.read(FileName(2026)), whole);
    ASSERT_EQ(*(*j)->Append(Terminal(), Punch(QStringLiteral("1004"), 0, 1), kAt), 4);
    Reading after;
    EXPECT_EQ(ReadAll(dir.path(), &after).size(), 4u);
    EXPECT_TRUE(after.problems.empty());
}

TEST(Journal, NothingIsAddedBehindADamagedEnd)
{
    // The first case still ends in a newline, so it counts as a bad line, not an unended one. The
    // third shows that damage before the last line also blocks writing.
    const std::vector<std::pair<const char *, std::function<void(QList<QByteArray> &)>>> damages = {
        {"a last line that does not read", [](QList<QByteArray> &l) { l.last() = "{\"seq\":3}"; }},
        {"a last line changed", [](QList<QByteArray> &l) { l.last().replace("\"1003\"", "\"1009\""); }},
        {"a line before the last that does not read", [](QList<QByteArray> &l) { l[1] = "garbage"; }},
    };
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        WriteThree(dir.path());
        QList<QByteArray> lines = LinesOf(dir, FileName(2026));
        damage(lines);
        WriteLines(dir, FileName(2026), lines);
        const QByteArray damaged = dir.read(FileName(2026));
        // Each damage must fail the open with the file's name in the message, fail CheckEnd and
        // leave the file exactly as it was.
        const Result<std::unique_ptr<Journal>> j = Journal::Open(dir.path());
        ASSERT_FALSE(j.ok());
        EXPECT_TRUE(j.error().contains(FileName(2026))) << j.error().toStdString();
        EXPECT_FALSE(CheckEnd(dir.path()).ok());
        EXPECT_EQ(dir.read(FileName(2026)), damaged);
    }
}

TEST(Journal, EachYearHasItsFileAndTheChainRunsAcrossThem)
{
    test::TempDir dir;
    {
        Result<std::unique_ptr<Journal>> j = Journal::Open(dir.path());
        ASSERT_TRUE(j.ok());
        const QDateTime newYearsEve(QDate(2026, 12, 31), QTime(17, 30));
        // The line on 31 December goes to the 2026 file; the next, a day later, goes to 2027's.
        ASSERT_TRUE((*j)->Append(Terminal(), Punch(QStringLiteral("1001"), 0, 4), newYearsEve).ok());
        ASSERT_TRUE(
            (*j)->Append(Terminal(), Punch(QStringLiteral("1001"), 0, 1), newYearsEve.addDays(1)).ok());
    }
    {
        // A clock set back into the old year writes on in the newest file.
        Result<std::unique_ptr<Journal>> j = Journal::Open(dir.path());
        ASSERT_TRUE(j.ok());
        // The time given is in 2026, yet the line goes to the 2027 file as sequence 3, so the
        // numbering holds.
        ASSERT_EQ(*(*j)->Append(Terminal(), Punch(QStringLiteral("1002"), 0, 1), kAt), 3);
    }
    EXPECT_EQ(LinesOf(dir, FileName(2026)).size(), 1);
    EXPECT_EQ(LinesOf(dir, FileName(2027)).size(), 2);
    Reading reading;
    const std::vector<Line> lines = ReadAll(dir.path(), &reading);
    EXPECT_TRUE(reading.problems.empty());
    ASSERT_EQ(lines.size(), 3u);
    // Each line records the year of the file it was read from.
    EXPECT_EQ(lines[0].fileYear, 2026);
    EXPECT_EQ(lines[2].change.staff, QStringLiteral("1002"));

    // A year's file taken away breaks the chain where it was.
    QFile::remove(dir.file(FileName(2026)));
    ReadAll(dir.path(), &reading);
    // With 2026's file gone, reading starts at sequence 2, a gap, and that line's link has nothing
    // to match.
    EXPECT_EQ(KindsOf(reading),
              (std::vector<Problem::Kind>{Problem::Kind::SequenceGap, Problem::Kind::ChainBroken}));
}

TEST(Journal, ALinkUnderTheJournalsNameIsNeverWrittenThrough)
{
    test::TempDir dir;
    test::TempDir elsewhere;
    elsewhere.write(QStringLiteral("target"), "kept\n");
    // A symbolic link stands at the journal's own file name.
    ASSERT_TRUE(QFile::link(elsewhere.file(QStringLiteral("target")), dir.file(FileName(2026))));
    const Result<std::unique_ptr<Journal>> j = Journal::Open(dir.path());
    ASSERT_FALSE(j.ok());
    // Open must fail with a message containing "符号链接" and leave the link's target untouched.
    EXPECT_TRUE(j.error().contains(QStringLiteral("符号链接"))) << j.error().toStdString();
    EXPECT_EQ(elsewhere.read(QStringLiteral("target")), QByteArray("kept\n"));
}

TEST(JournaledWriters, StaffEditsAndRemarksAreJournaledBeforeTheyAreWritten)
{
    test::TempDir dir;
    staff::StaffRegister reg(dir.path());
    ASSERT_TRUE(reg.Open().ok());
    staff::StaffForm form;
    form[staff::NameBox] = QStringLiteral("张三");
    form[staff::StaffNumberBox] = QStringLiteral("1001");
    form[staff::SeniorityDateBox] = QStringLiteral("2003-9-1");
    form[staff::DepartmentBox] = QStringLiteral("办公室");
    // Adding a member through the register must journal a staff_add line whose after-object
    // carries the name.
    ASSERT_EQ(reg.Add(form).outcome, staff::EditOutcome::Written);
    reg.Close();

    AttendanceRecord buffer;
    const auto saved = SaveDayRemark(dir.path(), RemarkTarget{2, 0, {}, DayPlace{{3, 2026}, 9}},
                                     QStringLiteral("@上 外出"), buffer);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();

    Reading reading;
    const std::vector<Line> lines = ReadAll(dir.path(), &reading);
    EXPECT_TRUE(reading.problems.empty());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].change.what, QStringLiteral("staff_add"));
    EXPECT_EQ(lines[0].change.staff, QStringLiteral("1001"));
    EXPECT_EQ(lines[0].change.after.toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("张三"));
    EXPECT_EQ(lines[1].change.what, QStringLiteral("remark"));
    EXPECT_EQ(lines[1].change.staff, QStringLiteral("1001"));
    EXPECT_EQ(lines[1].change.reason, QStringLiteral("@上 外出"));
    // The remark line records the pointer SaveDayRemark returned, and ThisProcess puts "考勤处理" as
    // its place.
    EXPECT_EQ(lines[1].change.after.toObject().value(QStringLiteral("pointer")).toInt(), *saved);
    EXPECT_EQ(lines[1].who.place, QStringLiteral("考勤处理"));
    // The processing window shows the day's changes beside its remark.
    const QStringList history = DayHistory(dir.path(), QStringLiteral("1001"), 2026, 3, 9);
    ASSERT_EQ(history.size(), 1);
    EXPECT_TRUE(history[0].contains(QStringLiteral("考勤处理  备注：（无） → “@上 外出”")))
        << history[0].toStdString();
    EXPECT_TRUE(DayHistory(dir.path(), QStringLiteral("1001"), 2026, 3, 10).isEmpty());

    // Behind a journal whose end cannot be read, the next remark is refused
    // and the record stays as it was.
    const QString name = FileName(lines.back().fileYear);
    // Appends an unparsable line to the newest year's file, so the journal's end no longer reads.
    dir.write(name, dir.read(name) + "garbage\n");
    const QByteArray attendance = dir.read(QStringLiteral("KQ_JL.DAT"));
    const auto refused = SaveDayRemark(dir.path(), RemarkTarget{2, 0, {}, DayPlace{{3, 2026}, 10}},
                                       QStringLiteral("@下"), buffer);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(name)) << refused.error().toStdString();
    // The remark for 10 March is refused with the journal's file named, and KQ_JL.DAT stays byte
    // for byte as it was.
    EXPECT_EQ(dir.read(QStringLiteral("KQ_JL.DAT")), attendance);
}
