// kqctl adopt, and what the other commands do with records that have no
// year stamps.
#include "Fixture.h"

#include "support/OldOrganisation.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

using kq::test::OldOrganisation;
using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

// 2024-3-27 with cutoff 25 lies in attendance month 4 of 2024.
const QDate kToday(2024, 3, 27);

// Runs adopt on the organisation's folder against its program directory. Extra options follow the
// fixed arguments, and the date defaults to kToday.
RunResult Adopt(const OldOrganisation &org, const QStringList &extra = {}, const QDate &today = kToday)
{
    QStringList args = {QStringLiteral("adopt"), org.folder(), QStringLiteral("--home"), org.programDir()};
    args += extra;
    return Home::RunIn(args, today);
}

// Runs any other command against the same program directory. Months are read relative to the given
// date.
RunResult RunAt(const OldOrganisation &org, QStringList args, const QDate &today)
{
    args << QStringLiteral("--home") << org.programDir();
    return Home::RunIn(args, today);
}

// Reads one record straight from the file bytes, without the tool. Records are fixed-length and
// numbered from 1, so record 2 starts one record length in. The qsizetype widening happens before
// the multiplication, and mid gives a short or empty slice past the end.
kq::AttendanceRecord RecordOnDisk(const QString &path, int recordNo)
{
    const QByteArray bytes = OldOrganisation::ReadFile(path);
    return kq::AttendanceRecord::FromBytes(
        bytes.mid(qsizetype{recordNo - 1} * kq::kAttendanceRecordLength, kq::kAttendanceRecordLength));
}

// 1001 worked on 2023-11-15 (attendance month 11, position 21 with cutoff
// 25) and on 2024-3-4 (month 3, position 8); the files come in lower case.
void OldData(OldOrganisation &org)
{
    // The same word, 85, goes into both months, so each can be found again after adoption.
    kq::AttendanceRecord a = OldOrganisation::Member(QStringLiteral("1001"));
    a.SetStatusWord(21, 11, 85);
    a.SetStatusWord(8, 3, 85);
    // 1002 has no words set, so only 1001's record needs year stamps; that is why the first test
    // expects one record stamped.
    org.WriteData({a, OldOrganisation::Member(QStringLiteral("1002"))}, QStringLiteral("rd_xx.dat"),
                  QStringLiteral("kq_jl.dat"));
}

// Returns the day entry with that ISO date, or an empty object, whose word then reads as 0.
QJsonObject DayAt(const QJsonObject &month, const QString &isoDate)
{
    for (const auto &d : month.value(QStringLiteral("days")).toArray()) {
        if (d.toObject().value(QStringLiteral("date")).toString() == isoDate)
            return d.toObject();
    }
    return {};
}

} // namespace

TEST(KqctlAdopt, ReportsWhatItDidAndTheDataReadsUnderItsYears)
{
    OldOrganisation org;
    OldData(org);
    const RunResult r = Adopt(org, {QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, 0) << r.Err().toStdString();
    const QJsonObject j = r.Json();
    // After adoption, the storage path is the folder's parent and the database name is the
    // folder's, both reported in native separators.
    EXPECT_EQ(j.value(QStringLiteral("storage_path")).toString(), QDir::toNativeSeparators(org.parent()));
    EXPECT_EQ(j.value(QStringLiteral("database_name")).toString(), QStringLiteral("KQ_Base"));
    EXPECT_EQ(j.value(QStringLiteral("old_storage_path")).toString(), QStringLiteral("D:\\KQ"));
    EXPECT_EQ(j.value(QStringLiteral("members")).toInt(), 2);
    // Only 1001 carries data, so one record is stamped. Both lower-case files are renamed, and the
    // attendance bytes as they came are kept under a backup name.
    EXPECT_EQ(j.value(QStringLiteral("records_stamped")).toInt(), 1);
    EXPECT_EQ(j.value(QStringLiteral("renamed")).toArray().size(), 2);
    EXPECT_TRUE(j.value(QStringLiteral("changed")).toBool());
    EXPECT_EQ(j.value(QStringLiteral("backup")).toString(),
              QDir::toNativeSeparators(org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption"))));

    // Month 11 comes after today's month 4: it is last year's, and shows.
    const RunResult month = RunAt(org,
                                  {QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("11"),
                                   QStringLiteral("--format"), QStringLiteral("json")},
                                  kToday);
    ASSERT_EQ(month.code, 0) << month.Err().toStdString();
    // Today falls in month 4 of 2024, so month 11 resolves to 2023, and 2023-11-15 reads back from
    // position 21.
    EXPECT_EQ(month.Json().value(QStringLiteral("year")).toInt(), 2023);
    EXPECT_EQ(DayAt(month.Json(), QStringLiteral("2023-11-15")).value(QStringLiteral("word")).toInt(), 85);
    // This year's March keeps its day too.
    const RunResult march = RunAt(org,
                                  {QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3"),
                                   QStringLiteral("--format"), QStringLiteral("json")},
                                  kToday);
    EXPECT_EQ(DayAt(march.Json(), QStringLiteral("2024-03-04")).value(QStringLiteral("word")).toInt(), 85);

    // A check finds nothing left to stamp; a second run changes nothing.
    const RunResult check = RunAt(org, {QStringLiteral("check")}, kToday);
    EXPECT_FALSE(check.Out().contains(QStringLiteral("year_marker_missing"))) << check.Out().toStdString();
    // The file's bytes are saved before the second run, so that run can be shown to leave the file
    // byte for byte the same.
    const QByteArray jl = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT")));
    const RunResult again = Adopt(org);
    ASSERT_EQ(again.code, 0) << again.Err().toStdString();
    EXPECT_TRUE(again.Out().startsWith(QStringLiteral("无需改动"))) << again.Out().toStdString();
    EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT"))), jl);
}

TEST(KqctlAdopt, APunchIntoLastYearsMonthKeepsItsArchiveAndStartsAfresh)
{
    OldOrganisation org;
    OldData(org);
    // Adopt first, so the records carry year stamps before the punch arrives.
    ASSERT_EQ(Adopt(org).code, 0);
    const QString csv = org.dir.file(QStringLiteral("punches.csv"));
    // One punch for 1001 in November 2024, while the stored November belongs to 2023.
    OldOrganisation::WriteFile(csv, QByteArray("1001,2024-11-4,7:55\n"));
    const QDate november(2024, 11, 4);
    const RunResult punch = RunAt(org,
                                  {QStringLiteral("punch"), QStringLiteral("import"), csv,
                                   QStringLiteral("--format"), QStringLiteral("json")},
                                  november);
    ASSERT_EQ(punch.code, 0) << punch.Err().toStdString() << punch.Out().toStdString();
    EXPECT_EQ(punch.Json().value(QStringLiteral("recorded")).toInt(), 1);

    // Last year's November is kept whole in its archive ...
    const QString archive = org.InFolder(QStringLiteral("KQ_JL_2023.DAT"));
    ASSERT_TRUE(QFileInfo::exists(archive));
    // 1001 sits at record 2 of these files.
    EXPECT_EQ(RecordOnDisk(archive, 2).StatusWord(21, 11), 85);
    EXPECT_EQ(RecordOnDisk(archive, 2).YearOf(11), 2023);
    // ... and this year's starts afresh with the one punch (2024-11-4 is
    // position 10 of the month that began on 10-26).
    const kq::AttendanceRecord now = RecordOnDisk(org.InFolder(QStringLiteral("KQ_JL.DAT")), 2);
    EXPECT_EQ(now.YearOf(11), 2024);
    EXPECT_EQ(now.StatusWord(21, 11), 0);
    EXPECT_EQ(now.StatusWord(10, 11), 1);
    // March 2024 is left untouched by November's rollover.
    EXPECT_EQ(now.StatusWord(8, 3), 85);
}

TEST(KqctlAdopt, AWritingCommandStampsOldRecordsFirst)
{
    // Not adopted: the definition already points at the folder, but the
    // records carry no years. The first import stamps them (old November
    // as last year's on 2024-10-10), so the import in November archives it
    // instead of taking it for this year's.
    Home home;
    const int n = home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    // Month 11, position 21 is written without any year stamp.
    home.SetWord(n, 11, 21, 85);
    const QDate october(2024, 10, 10);
    const RunResult check = home.Run({QStringLiteral("check")}, october);
    // check exits 1, naming the missing markers and the command that sets them.
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.Out().contains(QStringLiteral("year_marker_missing"))) << check.Out().toStdString();
    EXPECT_TRUE(check.Out().contains(QStringLiteral("kqctl adopt"))) << check.Out().toStdString();

    const QString csv = home.dir.file(QStringLiteral("punches.csv"));
    OldOrganisation::WriteFile(csv, QByteArray("1001,2024-10-10,7:55\n"));
    // With cutoff 25, 2024-10-10 lies in month 10. Before writing, the import first stamps the old
    // records and keeps a copy of the file as it was.
    const RunResult first = home.Run({QStringLiteral("punch"), QStringLiteral("import"), csv}, october);
    ASSERT_EQ(first.code, 0) << first.Err().toStdString() << first.Out().toStdString();
    const QDir data(home.dataDir);
    EXPECT_TRUE(data.exists(QStringLiteral("KQ_JL.DAT.before-adoption")));
    kq::AttendanceRecord now = RecordOnDisk(data.filePath(QStringLiteral("KQ_JL.DAT")), n);
    // Month 11 lies after October's month 10, so it is stamped 2023, while month 10 gets 2024.
    EXPECT_EQ(now.YearOf(11), 2023);
    EXPECT_EQ(now.YearOf(10), 2024);
    EXPECT_EQ(now.StatusWord(21, 11), 85);
    EXPECT_EQ(home.Run({QStringLiteral("check")}, october).code, 0);

    const QDate november(2024, 11, 4);
    OldOrganisation::WriteFile(csv, QByteArray("1001,2024-11-4,7:55\n"));
    const RunResult second = home.Run({QStringLiteral("punch"), QStringLiteral("import"), csv}, november);
    ASSERT_EQ(second.code, 0) << second.Err().toStdString() << second.Out().toStdString();
    // Now the November punch meets a November stamped 2023, so the old month moves to the archive.
    ASSERT_TRUE(data.exists(QStringLiteral("KQ_JL_2023.DAT")));
    EXPECT_EQ(RecordOnDisk(data.filePath(QStringLiteral("KQ_JL_2023.DAT")), n).StatusWord(21, 11), 85);
    now = RecordOnDisk(data.filePath(QStringLiteral("KQ_JL.DAT")), n);
    EXPECT_EQ(now.StatusWord(21, 11), 0);
    EXPECT_EQ(now.StatusWord(10, 11), 1);
    // One copy before the stamps, none again.
    EXPECT_FALSE(data.exists(QStringLiteral("KQ_JL.DAT.before-adoption-2")));
}

TEST(KqctlAdopt, RefusedAndDryRunChangeNothing)
{
    struct Case
    {
        const char *label;
        bool clash;
        QStringList extra;
        int code;
        QString outStart; // stdout's first words, empty when nothing is printed
        QString errPart;
    };
    // A clash is an upper-case KQ_JL.DAT beside the lower-case file, and adopt refuses it with
    // exit 2. Both dry runs exit 0 and only report what adoption would do.
    const std::vector<Case> cases = {
        {"clash", true, {}, 2, {}, QStringLiteral("KQ_JL.DAT 只应有一个")},
        {"dry run", false, {QStringLiteral("--dry-run")}, 0, QStringLiteral("试运行，没有改动任何文件"), {}},
        {"dry run json",
         false,
         {QStringLiteral("--dry-run"), QStringLiteral("--format"), QStringLiteral("json")},
         0,
         QStringLiteral("{"),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        OldOrganisation org;
        OldData(org);
        if (c.clash)
            OldOrganisation::WriteFile(org.InFolder(QStringLiteral("KQ_JL.DAT")), QByteArray(3500, '\0'));
        // The folder listing, the system bytes and the attendance bytes are compared after the
        // run, so any rename or write would show.
        const QStringList before = QDir(org.folder()).entryList(QDir::Files, QDir::Name);
        const QByteArray jl = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("kq_jl.dat")));
        const RunResult r = Adopt(org, c.extra);
        EXPECT_EQ(r.code, c.code) << r.Err().toStdString();
        if (c.outStart.isEmpty()) {
            EXPECT_TRUE(r.out.isEmpty());
        } else {
            EXPECT_TRUE(r.Out().startsWith(c.outStart)) << r.Out().toStdString();
        }
        if (!c.errPart.isEmpty()) {
            EXPECT_TRUE(r.Err().contains(c.errPart)) << r.Err().toStdString();
        }
        // Even as a dry run, the JSON counts the one record adoption would stamp.
        if (c.extra.contains(QStringLiteral("json"))) {
            EXPECT_TRUE(r.Json().value(QStringLiteral("dry_run")).toBool());
            EXPECT_EQ(r.Json().value(QStringLiteral("records_stamped")).toInt(), 1);
        }
        EXPECT_EQ(org.SysOnDisk(), org.sysBytes);
        EXPECT_EQ(QDir(org.folder()).entryList(QDir::Files, QDir::Name), before);
        EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("kq_jl.dat"))), jl);
    }
}

// An attendance file cut short inside its last record is written whole
// when that record gets its years: the report says so, dry run or not.
TEST(KqctlAdopt, ACutAttendanceFileMadeWholeIsReported)
{
    // Two members, the second with a March word; the file is then cut to three record lengths less
    // 100 bytes, leaving its last record incomplete.
    const auto cutOrganisation = [](OldOrganisation &org) {
        kq::AttendanceRecord last = OldOrganisation::Member(QStringLiteral("1002"));
        last.SetStatusWord(8, 3, 85);
        org.WriteData({OldOrganisation::Member(QStringLiteral("1001")), last});
        QFile jl(org.InFolder(QStringLiteral("KQ_JL.DAT")));
        EXPECT_TRUE(jl.resize(3 * kq::kAttendanceRecordLength - 100));
    };
    {
        OldOrganisation org;
        cutOrganisation(org);
        const QByteArray cut = OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT")));
        const RunResult dry =
            Adopt(org, {QStringLiteral("--dry-run"), QStringLiteral("--format"), QStringLiteral("json")});
        ASSERT_EQ(dry.code, 0) << dry.Err().toStdString();
        // The dry run reports the 100 missing bytes and leaves the cut file as it was.
        EXPECT_EQ(dry.Json().value(QStringLiteral("attendance_padded")).toInteger(), 100);
        EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT"))), cut);
        const RunResult dryTable = Adopt(org, {QStringLiteral("--dry-run")});
        EXPECT_TRUE(dryTable.Out().contains(QStringLiteral("KQ_JL.DAT 的最后一条记录不完整（缺 100 字节）")))
            << dryTable.Out().toStdString();
    }
    OldOrganisation org;
    cutOrganisation(org);
    const RunResult r = Adopt(org);
    ASSERT_EQ(r.code, 0) << r.Err().toStdString();
    EXPECT_TRUE(r.Out().contains(QStringLiteral("缺 100 字节），已以空字节补齐"))) << r.Out().toStdString();
    // A real run pads the file to exactly three record lengths.
    EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT"))).size(),
              3 * kq::kAttendanceRecordLength);
    EXPECT_EQ(OldOrganisation::ReadFile(org.InFolder(QStringLiteral("KQ_JL.DAT.before-adoption"))).size(),
              3 * kq::kAttendanceRecordLength - 100)
        << "the file as it came is kept";
}

// A file the adoption must write and cannot (a read-only attendance file)
// is found before anything is renamed or written. Run as an ordinary user
// where the tests run as root, whom no file's mode stops.
TEST(KqctlAdopt, AFileItCannotWriteIsFoundBeforeAnythingChanges)
{
    OldOrganisation org;
    OldData(org); // lower-case names: the adoption would rename them first
    // Full access for everyone on every folder along the way, so the child can reach the files
    // after it drops to another user.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &dir : {org.dir.path(), org.programDir(), org.parent(), org.folder()})
        ASSERT_TRUE(QFile::setPermissions(dir, everyone));
    // Files lose only owner execute, so each one stays readable and writable for any user.
    for (const QString &file : QDir(org.folder()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::setPermissions(org.InFolder(file), everyone & ~QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(QDir(org.programDir()).filePath(QStringLiteral("SYS_KQ.DAT")),
                                      everyone & ~QFileDevice::ExeOwner));
    // kq_jl.dat is made read-only for all; it is the one file the adoption cannot write.
    ASSERT_TRUE(QFile::setPermissions(org.InFolder(QStringLiteral("kq_jl.dat")), QFileDevice::ReadOwner |
                                                                                     QFileDevice::ReadGroup |
                                                                                     QFileDevice::ReadOther));
    const QStringList before = QDir(org.folder()).entryList(QDir::Files, QDir::Name);

    QProcess p;
    // This runs in the child before the tool starts. As root, the child sets groups, then group,
    // then user, in that order, because a process that has given up root can no longer change its
    // group. Any failure ends the child with 99.
    p.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            const gid_t nogroup = 65534;
            if (::setgroups(1, &nogroup) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        }
    });
    // A separate process is needed to change user, so the built binary runs directly, and --today
    // fixes the date in place of the fake clock.
    p.start(QStringLiteral(KQCTL_BINARY),
            {QStringLiteral("adopt"), org.folder(), QStringLiteral("--home"), org.programDir(),
             QStringLiteral("--today"), QStringLiteral("2024-3-27")});
    // Run as root, the tool must drop to an unprivileged user, for whom
    // permissions count; a build folder that user cannot reach says nothing
    // about the tool.
    if (!p.waitForStarted(60000))
        GTEST_SKIP() << "kqctl cannot be started as an unprivileged user here: "
                     << p.errorString().toStdString();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), kqctl::kExitError) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("kq_jl.dat 不能写入"))) << err.toStdString();
    // The rename of the lower-case files has not happened, which shows the check ran before any
    // change.
    EXPECT_EQ(QDir(org.folder()).entryList(QDir::Files, QDir::Name), before);
    EXPECT_EQ(org.SysOnDisk(), org.sysBytes);
}

TEST(KqctlAdopt, TakesTheProgramsLock)
{
    OldOrganisation org;
    OldData(org);
    // The lock stays held for the whole test. adopt then exits 3, and the system file remains as
    // it was.
    kq::InstanceLock held(org.programDir());
    ASSERT_EQ(held.Take(), kq::InstanceLock::Outcome::Taken);
    // QLockFile lets its own process take the lock again only through the
    // same object, so a second one here stands for the running program.
    const RunResult r = Adopt(org);
    EXPECT_EQ(r.code, 3) << r.Err().toStdString();
    EXPECT_EQ(org.SysOnDisk(), org.sysBytes);
}

TEST(KqctlAdopt, CommandLine)
{
    // A missing folder, an extra positional argument and an option adopt does not take all exit
    // 64.
    EXPECT_EQ(Home::RunIn({QStringLiteral("adopt")}).code, 64);
    EXPECT_EQ(Home::RunIn({QStringLiteral("adopt"), QStringLiteral("a"), QStringLiteral("b")}).code, 64);
    EXPECT_EQ(Home::RunIn({QStringLiteral("adopt"), QStringLiteral("a"), QStringLiteral("--all")}).code, 64);
}
