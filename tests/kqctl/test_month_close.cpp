/*
 * Tests month closing through the kqctl command line. A close is refused before the month's last
 * day, and refused when it finds unexplained days unless --yes is given. Once closed, the month is
 * shown in reports and refuses remarks and punches until it is reopened with a reason. A damaged
 * closed-months file blocks writers but not readers, and repair rebuilds it from the journal. Four
 * closes started at the same time close the month once. Whats reads back the journal's "what"
 * column so the tests can check which actions were logged.
 */
#include "Fixture.h"

#include "core/processing/DayRemark.h"
#include "core/register/ClosedMonths.h"

#include <QJsonArray>
#include <QProcess>

#include <memory>
#include <vector>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// The "what" field of every journal row, oldest first, so tests can check which actions were
// recorded and in what order.
QStringList Whats(const Home &home)
{
    const RunResult listed = home.Run({QStringLiteral("journal"), QStringLiteral("list"),
                                       QStringLiteral("--format"), QStringLiteral("json")});
    QStringList whats;
    for (const QJsonValue row : listed.Json().value(QStringLiteral("rows")).toArray())
        whats.append(row.toObject().value(QStringLiteral("what")).toString());
    return whats;
}

// 2023-2-20 is day 26 of attendance month 2 (26 January to 25 February).
const kq::DayPlace kFebruaryDay{{2, 2023}, 26};

} // namespace

// An office signs February: no remark, no imported punch changes it until
// it is reopened with a reason, and the journal keeps both.
TEST(KqctlMonthClose, AClosedMonthRefusesRemarksAndImportsUntilReopened)
{
    Home home;
    const int record = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    // Sets the staff member's year up to attendance month 2 of 2023.
    home.SetYear(record, 2, 2023);

    // Not before its last day has passed: March ends on 25 March.
    const RunResult early = home.Run({QStringLiteral("month"), QStringLiteral("close"), QStringLiteral("3")});
    EXPECT_EQ(early.code, kqctl::kExitError);
    // The refusal must name March's last day.
    EXPECT_TRUE(early.Err().contains(QStringLiteral("2023-03-25"))) << early.Err().toStdString();

    // February has working days nobody explained: listed, and not closed.
    const RunResult listed =
        home.Run({QStringLiteral("month"), QStringLiteral("close"), QStringLiteral("2")});
    // Days left unexplained give findings rather than an error. The output names the staff member
    // and hints at --yes, and no closed-months file is created.
    EXPECT_EQ(listed.code, kqctl::kExitFindings);
    EXPECT_TRUE(listed.Out().contains(QStringLiteral("1001"))) << listed.Out().toStdString();
    EXPECT_TRUE(listed.Out().contains(QStringLiteral("--yes")));
    EXPECT_FALSE(QFileInfo::exists(kq::reg::ClosedMonthsPath(home.dataDir)));

    const RunResult closed = home.Run(
        {QStringLiteral("month"), QStringLiteral("close"), QStringLiteral("2"), QStringLiteral("--yes")});
    // With --yes the same close goes through.
    ASSERT_EQ(closed.code, kqctl::kExitOk) << closed.Err().toStdString();
    EXPECT_TRUE(closed.Out().contains(QStringLiteral("已月结"))) << closed.Out().toStdString();
    // The close's backup is kept.
    EXPECT_TRUE(closed.Err().contains(QStringLiteral("month-close"))) << closed.Err().toStdString();
    const std::optional<kq::reg::ClosedMonth> close = kq::reg::CloseOf(home.dataDir, {2, 2023});
    ASSERT_TRUE(close.has_value());
    // The recorded hash is 64 characters long.
    EXPECT_EQ(close->hash.size(), 64);
    const RunResult twice = home.Run(
        {QStringLiteral("month"), QStringLiteral("close"), QStringLiteral("2"), QStringLiteral("--yes")});
    // Closing a month that is already closed is an error, not a second record.
    EXPECT_EQ(twice.code, kqctl::kExitError);

    // The reports say so.
    const RunResult month = home.Run({QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("2"),
                                      QStringLiteral("--format"), QStringLiteral("json")});
    // The month report's "closed" object carries the same hash that the close recorded.
    EXPECT_EQ(
        month.Json().value(QStringLiteral("closed")).toObject().value(QStringLiteral("journal_h")).toString(),
        close->hash);
    const RunResult summary = home.Run({QStringLiteral("summary"), QStringLiteral("2")});
    EXPECT_TRUE(summary.Out().contains(kq::reg::ClosedMark(*close))) << summary.Out().toStdString();
    const RunResult status = home.Run({QStringLiteral("month"), QStringLiteral("status"),
                                       QStringLiteral("--format"), QStringLiteral("json")});
    const QJsonArray months = status.Json().value(QStringLiteral("months")).toArray();
    // One entry per month, where index i is month i + 1. January is open, February closed and
    // March still running.
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months[1].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(months[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("open"));
    EXPECT_EQ(months[2].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("running"));

    // A remark and a punch into February are refused, naming the close.
    kq::AttendanceRecord buffer;
    // Saving a remark through the library is refused too, and its error names the close (月结).
    const kq::Result<std::int32_t> remark = kq::SaveDayRemark(
        home.dataDir, kq::RemarkTarget{record, 0, {}, kFebruaryDay}, QStringLiteral("@上 补卡"), buffer);
    ASSERT_FALSE(remark.ok());
    EXPECT_TRUE(remark.error().contains(QStringLiteral("月结"))) << remark.error().toStdString();
    const QString punches =
        home.WriteFile(QStringLiteral("p.csv"), "1001,2023-2-20,7:55\n1001,2023-3-9,7:55\n");
    // The file mixes a punch in February with one in March. Only the February row is refused, so
    // the import reports findings rather than failing as a whole.
    const RunResult imported = home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches,
                                         QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(imported.code, kqctl::kExitFindings) << imported.Out().toStdString();
    const QJsonArray rows = imported.Json().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("month_closed"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    // The handle is closed and reopened so the read sees what the kqctl process wrote.
    home.attendance.Close();
    ASSERT_TRUE(home.attendance.OpenReadOnly().ok());
    // Day 26 of attendance month 2 still has no status word, so the refused punch left nothing
    // behind.
    EXPECT_EQ(home.attendance.Read(record).StatusWordFor(26, 2, 2023), 0);

    // Reopened with a reason, the remark is taken.
    EXPECT_EQ(home.Run({QStringLiteral("month"), QStringLiteral("reopen"), QStringLiteral("2")}).code,
              kqctl::kExitUsage);
    const RunResult reopened =
        home.Run({QStringLiteral("month"), QStringLiteral("reopen"), QStringLiteral("2"),
                  QStringLiteral("--reason"), QStringLiteral("补录出差")});
    ASSERT_EQ(reopened.code, kqctl::kExitOk) << reopened.Err().toStdString();
    EXPECT_TRUE(kq::SaveDayRemark(home.dataDir, kq::RemarkTarget{record, 0, {}, kFebruaryDay},
                                  QStringLiteral("@上 补卡"), buffer)
                    .ok());
    const QStringList whats = Whats(home);
    EXPECT_TRUE(whats.contains(QStringLiteral("month_close")));
    EXPECT_TRUE(whats.contains(QStringLiteral("month_reopen")));
    // The reopen is journaled before the remark that it allowed.
    EXPECT_EQ(whats.last(), QStringLiteral("remark"));
}

// A closed-months file that does not read stops the writers, not the
// readers; check names its line and repair makes it again from the journal.
TEST(KqctlMonthClose, ADamagedListStopsWritersAndRepairRebuildsItFromTheJournal)
{
    Home home;
    const int record = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetYear(record, 1, 2023);
    ASSERT_EQ(home.Run({QStringLiteral("month"), QStringLiteral("close"), QStringLiteral("1"),
                        QStringLiteral("--yes")})
                  .code,
              kqctl::kExitOk);
    const QByteArray good = kqctl::test::ReadAll(kq::reg::ClosedMonthsPath(home.dataDir));
    home.WriteFile(kq::reg::ClosedMonthsPath(home.dataDir), good + "2023-02 not a close\n");

    const QString punches = home.WriteFile(QStringLiteral("p.csv"), "1001,2023-3-9,7:55\n");
    const RunResult refused = home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches});
    EXPECT_EQ(refused.code, kqctl::kExitError);
    // The refusal names the closed-months file, KQ_YJ.TXT.
    EXPECT_TRUE(refused.Err().contains(QStringLiteral("KQ_YJ.TXT"))) << refused.Err().toStdString();
    // A read-only report still runs while the file is damaged.
    EXPECT_EQ(home.Run({QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3")}).code,
              kqctl::kExitOk);

    const RunResult checked = home.Run({QStringLiteral("check")});
    EXPECT_EQ(checked.code, kqctl::kExitFindings);
    EXPECT_TRUE(checked.Out().contains(QStringLiteral("closed_months_damaged")))
        << checked.Out().toStdString();
    EXPECT_TRUE(checked.Out().contains(QStringLiteral("第 3 行"))) << checked.Out().toStdString();

    const RunResult repaired = home.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    EXPECT_EQ(repaired.code, kqctl::kExitOk) << repaired.Out().toStdString() << repaired.Err().toStdString();
    // The rebuilt file holds only the January close that the journal records; the appended line
    // does not survive.
    const kq::Result<kq::reg::ClosedMonths> rebuilt = kq::reg::ReadClosedMonths(home.dataDir);
    ASSERT_TRUE(rebuilt.ok());
    ASSERT_EQ(rebuilt->months.size(), 1u);
    EXPECT_EQ(rebuilt->months[0].month, (kq::AttendanceMonth{1, 2023}));
    // The same import that was refused before now goes through.
    EXPECT_EQ(home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches}).code, kqctl::kExitOk);
}

// Closes started together: the locks let one through; every other is
// refused (the month is closed already, or a lock is held), and the month
// is closed once, with one journal line.
TEST(KqctlMonthClose, ClosesStartedTogetherCloseTheMonthOnce)
{
    Home home;
    const int record = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.SetYear(record, 2, 2023);
    // All four processes are started before any of them is waited on, so their closes overlap.
    std::vector<std::unique_ptr<QProcess>> closes;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        // --today 2023-3-10 falls after February's last day, 2023-02-25, so any single one of
        // these closes could succeed. --home points each process at the shared Home.
        p->start(QStringLiteral(KQCTL_BINARY),
                 {QStringLiteral("month"), QStringLiteral("close"), QStringLiteral("2"),
                  QStringLiteral("--yes"), QStringLiteral("--today"), QStringLiteral("2023-3-10"),
                  QStringLiteral("--home"), home.dir.path()});
        closes.push_back(std::move(p));
    }
    int won = 0;
    for (const auto &p : closes) {
        // Up to 120 seconds per process before the test fails.
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        // Each loser must fail with one of three messages: already closed, in use, or being
        // written by another program.
        if (p->exitCode() == kqctl::kExitOk)
            ++won;
        else
            EXPECT_TRUE(err.contains(QStringLiteral("已于")) || err.contains(QStringLiteral("正在使用")) ||
                        err.contains(QStringLiteral("正由另一个程序写入")))
                << err.toStdString();
    }
    EXPECT_EQ(won, 1);
    const kq::Result<kq::reg::ClosedMonths> closed = kq::reg::ReadClosedMonths(home.dataDir);
    ASSERT_TRUE(closed.ok());
    ASSERT_EQ(closed->months.size(), 1u);
    // One month_close line in the journal, matching the single close on record.
    EXPECT_EQ(Whats(home).count(QStringLiteral("month_close")), 1);
}
