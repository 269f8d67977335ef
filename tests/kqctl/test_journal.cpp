/*
 * Tests the kqctl journal end to end: each test builds a fresh Home, runs commands through
 * Home::Run and reads the JSON those commands print. The first test checks that punch imports and
 * holiday edits are listed with who, where, when and the before/after values, and that the list
 * filters by staff and attendance month. The second damages the journal file by hand and expects
 * verify and check to report it and writers to refuse. The third puts back an older attendance
 * file and expects check to find the lost changes and repair to restore them. Rows and JournalPath
 * are the helpers shared by all three.
 */
#include "Fixture.h"

#include "core/journal/Journal.h"
#include "core/processing/DayRemark.h"

#include <QJsonArray>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {
// A command's "rows" array. If the key is missing, QJsonValue::toArray gives an empty array, so
// the failure shows up as a size mismatch in the caller.
QJsonArray Rows(const RunResult &r)
{
    return r.Json().value(QStringLiteral("rows")).toArray();
}

// The journal file for the last year that Years lists, or an empty QString when there is none.
QString JournalPath(const Home &home)
{
    const std::vector<int> years = kq::journal::Years(home.dataDir);
    return years.empty() ? QString() : kq::journal::PathOf(home.dataDir, years.back());
}
} // namespace

TEST(KqctlJournal, ImportsAndHolidayChangesAreListedWithWhoAndWhat)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.Add(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("办公室"));
    // 2023-3-10 is day 13 of attendance month 3 (26 February to 25 March).
    const QString punches = home.WriteFile(QStringLiteral("p.csv"), "1001,2023-3-10,7:55\n"
                                                                    "1002,2023-3-10,8:20\n"
                                                                    "1001,2023-3-10,7:58\n");
    // ASSERT rather than EXPECT, because every later check reads journal lines that only this
    // import writes.
    ASSERT_EQ(home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches}).code, kqctl::kExitOk);
    ASSERT_EQ(home.Run({QStringLiteral("holidays"), QStringLiteral("add"), QStringLiteral("2023-4-5"),
                        QStringLiteral("off"), QStringLiteral("清明节")})
                  .code,
              kqctl::kExitOk);

    // JSON format, so Rows can pick fields out by key.
    const RunResult all = home.Run({QStringLiteral("journal"), QStringLiteral("list"),
                                    QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(all.code, kqctl::kExitOk) << all.Err().toStdString();
    const QJsonArray rows = Rows(all);
    // The duplicate punch changed nothing and is not journaled.
    ASSERT_EQ(rows.size(), 3);
    // Rows come in the order they were written, so 1001's 7:55 punch comes first and the holiday
    // edit comes last.
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("what")).toString(), QStringLiteral("punch"));
    EXPECT_EQ(first.value(QStringLiteral("staff")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(first.value(QStringLiteral("place")).toString(), QStringLiteral("punch import"));
    EXPECT_EQ(first.value(QStringLiteral("date")).toString(), QStringLiteral("2023-03-10"));
    // The -1 default makes a missing "before" fail the check instead of reading as 0.
    EXPECT_EQ(first.value(QStringLiteral("before")).toInt(-1), 0);
    EXPECT_EQ(first.value(QStringLiteral("after")).toInt(), 1);
    // 1002 punched at 8:20, so the status recorded after that punch differs from 1001's value of
    // 1.
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("after")).toInt(), 2); // late
    const QJsonObject holiday = rows[2].toObject();
    EXPECT_EQ(holiday.value(QStringLiteral("what")).toString(), QStringLiteral("holidays"));
    // For a holiday change, "after" is an array of entries, and the first entry carries the
    // holiday's name.
    EXPECT_EQ(holiday.value(QStringLiteral("after")).toArray().at(0).toObject().value(QStringLiteral("name")),
              QStringLiteral("清明节"));

    // Both filters narrow the list to 1002's single punch in attendance month 3 of 2023.
    const RunResult one = home.Run(
        {QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--staff"), QStringLiteral("1002"),
         QStringLiteral("--month"), QStringLiteral("3"), QStringLiteral("--year"), QStringLiteral("2023"),
         QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(Rows(one).size(), 1);
    EXPECT_EQ(Rows(one)[0].toObject().value(QStringLiteral("staff")), QStringLiteral("1002"));
    // The test expects no rows for month 4, even though the holiday added on 2023-4-5 is dated in
    // that attendance month.
    const RunResult otherMonth =
        home.Run({QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--month"),
                  QStringLiteral("4"), QStringLiteral("--year"), QStringLiteral("2023"),
                  QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_TRUE(Rows(otherMonth).isEmpty());
}

TEST(KqctlJournal, VerifyAndCheckNameADamagedJournalAndWritersRefuseBehindItsEnd)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QString punches =
        home.WriteFile(QStringLiteral("p.csv"), "1001,2023-3-9,7:55\n1001,2023-3-10,7:55\n");
    ASSERT_EQ(home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches}).code, kqctl::kExitOk);
    // The untouched journal must verify with exit 0, and so must check, before anything is
    // damaged.
    const RunResult clean = home.Run({QStringLiteral("journal"), QStringLiteral("verify")});
    EXPECT_EQ(clean.code, kqctl::kExitOk) << clean.Out().toStdString();
    EXPECT_EQ(home.Run({QStringLiteral("check")}).code, kqctl::kExitOk);

    // The first line's status word changed by hand: the chain breaks there.
    const QString path = JournalPath(home);
    QByteArray bytes = kqctl::test::ReadAll(path);
    // In "after":1 the quote sits at offset 0 and the digit at offset 8. So at + 8 is the digit,
    // and it is changed from 1 to 5 on the first line that holds it.
    const qsizetype at = bytes.indexOf("\"after\":1");
    ASSERT_GE(at, 0);
    bytes[at + 8] = '5';
    // The edited bytes are written back under the same name, so the next commands read the damaged
    // file.
    home.WriteFile(path, bytes);
    const RunResult broken = home.Run({QStringLiteral("journal"), QStringLiteral("verify"),
                                       QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(broken.code, kqctl::kExitFindings);
    const QJsonArray problems = broken.Json().value(QStringLiteral("problems")).toArray();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].toObject().value(QStringLiteral("code")), QStringLiteral("chain_broken"));
    EXPECT_EQ(problems[0].toObject().value(QStringLiteral("line")), 1);
    const RunResult checked =
        home.Run({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(checked.code, kqctl::kExitFindings);
    EXPECT_TRUE(checked.Out().contains(QStringLiteral("journal_broken"))) << checked.Out().toStdString();

    // An end that does not read stops every writer, and check says so.
    home.WriteFile(path, kqctl::test::ReadAll(path) + "{\"seq\":3}\n");
    const QByteArray attendance = kqctl::test::ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    const QString more = home.WriteFile(QStringLiteral("q.csv"), "1001,2023-3-10,17:55\n");
    const RunResult refused = home.Run({QStringLiteral("punch"), QStringLiteral("import"), more});
    EXPECT_EQ(refused.code, kqctl::kExitError);
    // The error must name the journal file by its file name alone, with no directory.
    EXPECT_TRUE(refused.Err().contains(QFileInfo(path).fileName())) << refused.Err().toStdString();
    EXPECT_EQ(kqctl::test::ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), attendance);
    const RunResult blocked =
        home.Run({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_TRUE(blocked.Out().contains(QStringLiteral("journal_end_damaged"))) << blocked.Out().toStdString();
    // Reading still works.
    EXPECT_EQ(home.Run({QStringLiteral("journal"), QStringLiteral("list")}).code, kqctl::kExitOk);
}

TEST(KqctlJournal, RepairPutsBackWhatTheJournalHoldsAndTheRecordsLost)
{
    Home home;
    // Add returns the record number, which SaveDayRemark and Read use below.
    const int record = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QString attendancePath = kq::AttendanceFile::PathIn(home.dataDir);
    // A copy as it stood before the day's changes, put back afterwards as
    // an office restoring an old copy would.
    const QByteArray before = kqctl::test::ReadAll(attendancePath);
    const QString punches =
        home.WriteFile(QStringLiteral("p.csv"), "1001,2023-3-9,7:55\n1001,2023-3-9,17:55\n");
    ASSERT_EQ(home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches}).code, kqctl::kExitOk);
    kq::AttendanceRecord buffer;
    // 2023-3-9 is day 12 of attendance month 3 (26 February to 25 March).
    const kq::DayPlace day{{3, 2023}, 12};
    // The remark is saved through the library rather than the command, and buffer is used as the
    // working record.
    ASSERT_TRUE(kq::SaveDayRemark(home.dataDir, kq::RemarkTarget{record, 0, {}, day},
                                  QStringLiteral("@下 外出"), buffer)
                    .ok());
    const kq::AttendanceRecord made = home.attendance.Read(record);
    const std::int32_t word = made.StatusWordFor(12, 3, 2023);
    // A nonzero status word is needed, so that putting back the older file visibly loses it.
    ASSERT_NE(word, 0);
    home.attendance.Close();
    home.WriteFile(attendancePath, before);

    const RunResult checked =
        home.Run({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(checked.code, kqctl::kExitFindings);
    // Three findings, matching the three changes made after the copy was taken: two punches and
    // the remark.
    EXPECT_EQ(checked.Out().count(QStringLiteral("journal_not_applied")), 3) << checked.Out().toStdString();

    const RunResult repaired = home.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    EXPECT_EQ(repaired.code, kqctl::kExitOk) << repaired.Out().toStdString() << repaired.Err().toStdString();
    ASSERT_TRUE(home.attendance.OpenReadOnly().ok());
    const kq::AttendanceRecord mended = home.attendance.Read(record);
    // Repair must restore the same status word and the remark's text, both taken from the journal.
    EXPECT_EQ(mended.StatusWordFor(12, 3, 2023), word);
    EXPECT_EQ(home.remarks.Read(mended.RemarkPointerFor(12, 3, 2023)), QStringLiteral("@下 外出"));
    EXPECT_EQ(home.Run({QStringLiteral("check")}).code, kqctl::kExitOk);
    // A second repair without --apply must find nothing left to do.
    const RunResult again = home.Run({QStringLiteral("repair")});
    EXPECT_EQ(again.code, kqctl::kExitOk) << again.Out().toStdString();
    // The repair itself is in the journal.
    const RunResult listed = home.Run({QStringLiteral("journal"), QStringLiteral("list"),
                                       QStringLiteral("--format"), QStringLiteral("json")});
    // Repair journals itself as well, so its row is the newest.
    EXPECT_EQ(Rows(listed).last().toObject().value(QStringLiteral("what")), QStringLiteral("repair"));
}
