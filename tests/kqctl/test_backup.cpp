/*
 * End-to-end tests of kqctl's backup, restore and repair commands, run through Home::RunIn or a
 * Home fixture so each run sees a fixed date and its own home directory. The round-trip test
 * builds demo data and backs it up. It then adds a week of punches and two remarks, snapshots
 * every member's month output, deletes the attendance file and restores, and demands identical
 * output. The other tests cover the one-off --output copy, dry runs, the instance lock, a missing
 * second backup folder and the backup taken before a repair, each found afterwards through
 * ListBackups on BackupDirOf(home).
 */
#include "Demo.h"
#include "Fixture.h"

#include "core/shell/Startup.h"

#include "backup/Backup.h"
#include "core/processing/DayRemark.h"
#include "core/records/Text.h"
#include "core/register/RestoreSwitch.h"

#include <QFileInfo>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// Collects each demo member's Key() in DemoMembers order. The punch CSV and the month snapshots
// both walk this list, so two calls see the same order.
QStringList Numbers()
{
    QStringList numbers;
    for (const kq::StaffRecord &m : kqctl::DemoMembers())
        numbers.append(m.Key());
    return numbers;
}

// Every member's months as kqctl month shows them.
QByteArray Months(const QString &home, const QDate &today)
{
    // Holds months 2 and 3 of 2023 for every member, concatenated in a fixed order, so two calls
    // on unchanged data yield equal bytes. A failing run still appends its output, because
    // EXPECT_EQ does not stop the loop.
    QByteArray all;
    for (const QString &number : Numbers()) {
        for (const int month : {2, 3}) {
            const RunResult r =
                Home::RunIn({QStringLiteral("month"), number, QString::number(month),
                             QStringLiteral("--year"), QStringLiteral("2023"), QStringLiteral("--format"),
                             QStringLiteral("json"), QStringLiteral("--home"), home},
                            today);
            EXPECT_EQ(r.code, kqctl::kExitOk) << r.Err().toStdString();
            all += r.out;
        }
    }
    return all;
}

} // namespace

// The office's round trip: a backup, a week of work after it, the
// attendance file lost, the backup restored: every punch and remark of that
// week is back.
TEST(KqctlBackup, ARestoreAfterTheAttendanceFileIsLostLosesNothingTheJournalHolds)
{
    kq::test::TempDir dir;
    const QString home = dir.file(QStringLiteral("demo"));
    // The demo is built and the backup taken on the same day, so the backup holds nothing from the
    // following week.
    const QDate demoDay(2023, 3, 10);
    ASSERT_EQ(Home::RunIn({QStringLiteral("demo"), QStringLiteral("--home"), home}, demoDay).code,
              kqctl::kExitOk);
    const RunResult backedUp =
        Home::RunIn({QStringLiteral("backup"), QStringLiteral("--home"), home}, demoDay);
    ASSERT_EQ(backedUp.code, kqctl::kExitOk) << backedUp.Err().toStdString();
    const std::vector<kq::backup::Listed> backups = kq::backup::ListBackups(kq::backup::BackupDirOf(home));
    // Exactly one backup is listed: the demo command leaves none in the backup folder, so the one
    // listed is the one just made.
    ASSERT_EQ(backups.size(), 1u);
    const QString backup = backups.front().path;
    EXPECT_EQ(Home::RunIn({QStringLiteral("backup"), QStringLiteral("verify"), backup}).code, kqctl::kExitOk);

    // The next week: every member punches four times a day, and two days
    // get remarks.
    const QDate today(2023, 3, 17);
    // Lines are number,ISO date,time. 13 to 17 March is five days, so each member gets 20 punches,
    // all made after the backup.
    QByteArray csv;
    for (const QString &number : Numbers())
        for (QDate day(2023, 3, 13); day <= today; day = day.addDays(1))
            for (const char *time : {"7:55", "12:01", "13:56", "18:03"})
                csv += QStringLiteral("%1,%2,%3\n")
                           .arg(number, day.toString(Qt::ISODate), QString::fromLatin1(time))
                           .toUtf8();
    const QString punches = dir.file(QStringLiteral("week.csv"));
    {
        QFile f(punches);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv);
    }
    const RunResult imported = Home::RunIn(
        {QStringLiteral("punch"), QStringLiteral("import"), punches, QStringLiteral("--home"), home}, today);
    ASSERT_EQ(imported.code, kqctl::kExitOk) << imported.Out().toStdString();
    const QString dataDir = QDir(home).filePath(QStringLiteral("KQDEMO"));
    // One buffer record serves both saves. The remarks are written straight into the data
    // directory after the import, so they also exist only after the backup.
    kq::AttendanceRecord buffer;
    // 2023-3-14 and 3-15 are days 17 and 18 of attendance month 3 (26 February to 25 March).
    ASSERT_TRUE(kq::SaveDayRemark(dataDir, kq::RemarkTarget{2, 0, {}, kq::DayPlace{{3, 2023}, 17}},
                                  QStringLiteral("@下 外出办事"), buffer)
                    .ok());
    ASSERT_TRUE(kq::SaveDayRemark(dataDir, kq::RemarkTarget{5, 0, {}, kq::DayPlace{{3, 2023}, 18}},
                                  QStringLiteral("病假"), buffer)
                    .ok());
    // The snapshot is taken with the week's punches and remarks in place, and the restore below
    // must reproduce it byte for byte.
    const QByteArray before = Months(home, today);

    // Only the attendance file is removed; the staff and remark files stay where they are.
    ASSERT_TRUE(QFile::remove(kq::AttendanceFile::PathIn(dataDir)));
    const RunResult restored =
        Home::RunIn({QStringLiteral("restore"), backup, QStringLiteral("--home"), home}, today);
    ASSERT_EQ(restored.code, kqctl::kExitOk) << restored.Out().toStdString() << restored.Err().toStdString();
    // The restore runs its own check and must print the line saying no problems were found.
    EXPECT_TRUE(restored.Out().contains(QStringLiteral("检查：未发现问题"))) << restored.Out().toStdString();
    EXPECT_EQ(Months(home, today), before);
    EXPECT_EQ(Home::RunIn({QStringLiteral("check"), QStringLiteral("--home"), home}, today).code,
              kqctl::kExitOk);

    // The restore is in the journal, and the backup of what was there is kept.
    const RunResult journal =
        Home::RunIn({QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--format"),
                     QStringLiteral("json"), QStringLiteral("--home"), home},
                    today);
    const QJsonArray rows = journal.Json().value(QStringLiteral("rows")).toArray();
    ASSERT_FALSE(rows.isEmpty());
    // Journal rows come in order, so the restore must be the last entry.
    EXPECT_EQ(rows.last().toObject().value(QStringLiteral("what")).toString(), QStringLiteral("restore"));
    // A restore first backs up what it replaces. The test expects that backup at the front of the
    // list, marked Reason::Restore.
    EXPECT_EQ(kq::backup::ListBackups(kq::backup::BackupDirOf(home)).front().reason,
              kq::backup::Reason::Restore);
}

TEST(KqctlBackup, RestoreIsRefusedWhileTheProgramRunsAndADryRunChangesNothing)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    const QString file = QDir(home.dir.path()).filePath(QStringLiteral("copy.zip"));
    // With --output the backup is written to the given file.
    const RunResult made = home.Run({QStringLiteral("backup"), QStringLiteral("--output"), file});
    ASSERT_EQ(made.code, kqctl::kExitOk) << made.Err().toStdString();
    // The one-off copy goes where it was asked, not into the kept ones.
    EXPECT_FALSE(QFileInfo::exists(kq::backup::BackupDirOf(home.dir.path())));

    const QByteArray attendance = kqctl::test::ReadAll(kq::AttendanceFile::PathIn(home.dataDir));
    // A dry run prints its plan (the 将放回 text) and exits cleanly, yet writes no safety backup, so
    // the backup folder still does not exist.
    const RunResult planned = home.Run({QStringLiteral("restore"), file, QStringLiteral("--dry-run")});
    EXPECT_EQ(planned.code, kqctl::kExitOk) << planned.Err().toStdString();
    EXPECT_TRUE(planned.Out().contains(QStringLiteral("将放回"))) << planned.Out().toStdString();
    EXPECT_FALSE(QFileInfo::exists(kq::backup::BackupDirOf(home.dir.path())));

    {
        // Taking the instance lock in the test process makes the home look in use, so restore must
        // exit with kExitLocked. The lock is released at the end of the block.
        kq::InstanceLock running(home.dir.path());
        ASSERT_EQ(running.Take(), kq::InstanceLock::Outcome::Taken);
        const RunResult refused = home.Run({QStringLiteral("restore"), file});
        EXPECT_EQ(refused.code, kqctl::kExitLocked) << refused.Err().toStdString();
    }
    // Neither the dry run nor the refused restore touched the attendance file, and no restore
    // staging was left behind.
    EXPECT_EQ(kqctl::test::ReadAll(kq::AttendanceFile::PathIn(home.dataDir)), attendance);
    EXPECT_FALSE(QFileInfo::exists(kq::reg::RestoreStagingIn(home.dataDir)));

    // A backup is taken beside a running program: it holds the data lock alone.
    kq::InstanceLock running(home.dir.path());
    ASSERT_EQ(running.Take(), kq::InstanceLock::Outcome::Taken);
    EXPECT_EQ(home.Run({QStringLiteral("backup")}).code, kqctl::kExitOk);
}

TEST(KqctlBackup, RepairAndCheckKnowTheBackups)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    // Configures a second backup folder under the home that is never created.
    home.WriteFile(QStringLiteral("kq.ini"),
                   "[Installation]\nBackupFolder=" +
                       QDir(home.dir.path()).filePath(QStringLiteral("usb")).toUtf8() + "\n");
    const RunResult warned = home.Run({QStringLiteral("backup")});
    EXPECT_EQ(warned.code, kqctl::kExitOk) << "a missing second folder never refuses";
    EXPECT_TRUE(warned.Err().contains(QStringLiteral("usb"))) << warned.Err().toStdString();
    // The missing copy then becomes a check finding, so check returns kExitFindings rather than an
    // error.
    const RunResult checked = home.Run({QStringLiteral("check")});
    EXPECT_EQ(checked.code, kqctl::kExitFindings);
    EXPECT_TRUE(checked.Out().contains(QStringLiteral("backup_copy_missing"))) << checked.Out().toStdString();

    // A repair that mends backs up first.
    ASSERT_TRUE(home.staff.WriteHeader(1).ok());
    const RunResult repaired = home.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    EXPECT_EQ(repaired.code, kqctl::kExitOk) << repaired.Out().toStdString() << repaired.Err().toStdString();
    const std::vector<kq::backup::Listed> backups =
        kq::backup::ListBackups(kq::backup::BackupDirOf(home.dir.path()));
    // There are two backups: the plain one above and the one repair took before changing files.
    // The newer one, from the repair, is at the front.
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups.front().reason, kq::backup::Reason::Repair);
}
