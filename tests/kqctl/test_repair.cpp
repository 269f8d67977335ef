// The writing commands on damaged data, a second writer, a full disk, and
// kqctl repair.
#include "Fixture.h"

#include "core/records/Bytes.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"

#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using kqctl::test::Home;
using kqctl::test::RunResult;

namespace {

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void SetHeader(Home &home, int value)
{
    QByteArray header = home.staff.Raw().Read(1);
    kq::PutI16(header, 120, static_cast<std::int16_t>(value));
    ASSERT_TRUE(home.staff.Raw().Write(1, header).ok());
}

void Members(Home &home)
{
    home.Add(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("办公室"));
    home.Add(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("办公室"));
    home.Add(QStringLiteral("1003"), QStringLiteral("王五"), QStringLiteral("财务科"));
    home.SetWord(2, 3, 5, 85);
    home.SetWord(4, 3, 5, 85);
    home.SetYear(2, 3, 2023);
    home.SetYear(4, 3, 2023);
}

// The writing commands, each with its input.
std::vector<QStringList> WritingCommands(const Home &home)
{
    const QString staff = home.WriteFile(QStringLiteral("staff.csv"), "新人,,,,,,,2003-9-1,2001,,,0\n");
    const QString punches = home.WriteFile(QStringLiteral("punches.csv"), "1002,2023-3-1,8:00\n");
    return {{QStringLiteral("staff"), QStringLiteral("import"), staff},
            {QStringLiteral("staff"), QStringLiteral("import"), staff, QStringLiteral("--dry-run")},
            {QStringLiteral("punch"), QStringLiteral("import"), punches},
            {QStringLiteral("staff"), QStringLiteral("delete"), QStringLiteral("1002")},
            {QStringLiteral("compact")}};
}

} // namespace

// With the header at 0 or below its members, or a file of the pair emptied
// or gone, the writing commands wiped or overwrote members and said done.
TEST(KqctlGuard, WritingCommandsRefuseADamagedRegister)
{
    const std::vector<std::pair<const char *, std::function<void(Home &)>>> damages = {
        {"header 0", [](Home &h) { SetHeader(h, 0); }},
        {"header -3", [](Home &h) { SetHeader(h, -3); }},
        {"header below the members", [](Home &h) { SetHeader(h, 3); }},
        {"staff file emptied", [](Home &h) { ASSERT_TRUE(h.staff.Raw().Truncate(0).ok()); }},
        {"attendance file emptied", [](Home &h) { ASSERT_TRUE(h.attendance.Raw().Truncate(0).ok()); }},
    };
    for (const auto &[name, damage] : damages) {
        Home home;
        Members(home);
        damage(home);
        const QByteArray staff = Bytes(kq::StaffFile::PathIn(home.dataDir));
        const QByteArray attendance = Bytes(kq::AttendanceFile::PathIn(home.dataDir));
        for (const QStringList &command : WritingCommands(home)) {
            const RunResult r = home.Run(command);
            const std::string what = std::string(name) + ": " + command.join(u' ').toStdString();
            EXPECT_EQ(r.code, kqctl::kExitError) << what << "\n" << r.err.toStdString();
            EXPECT_TRUE(r.Err().contains(QStringLiteral("kqctl repair"))) << what << "\n"
                                                                          << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << what;
            EXPECT_EQ(Bytes(kq::StaffFile::PathIn(home.dataDir)), staff) << what;
            EXPECT_EQ(Bytes(kq::AttendanceFile::PathIn(home.dataDir)), attendance) << what;
        }
    }
}

// A missing KQ_JL.DAT (or RD_XX.DAT) is exit 2, not a fresh empty file.
TEST(KqctlGuard, AMissingFileOfThePairIsExit2AndStaysMissing)
{
    for (const QString &name : {QStringLiteral("KQ_JL.DAT"), QStringLiteral("RD_XX.DAT")}) {
        Home home;
        Members(home);
        home.staff.Close();
        home.attendance.Close();
        ASSERT_TRUE(QFile::remove(QDir(home.dataDir).filePath(name)));
        for (const QStringList &command : WritingCommands(home)) {
            const RunResult r = home.Run(command);
            EXPECT_EQ(r.code, kqctl::kExitError) << command.join(u' ').toStdString();
            EXPECT_TRUE(r.Err().contains(name)) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(QDir(home.dataDir).filePath(name)))
                << command.join(u' ').toStdString();
        }
    }
}

// repair: a dry run says what it would do and writes nothing; --apply keeps
// a copy, raises the header to the last complete member, and check is clean.
TEST(KqctlRepair, RaisesAHeaderBelowItsMembersAfterKeepingACopy)
{
    for (const int header : {0, -7, 2}) {
        Home home;
        Members(home);
        SetHeader(home, header);
        const QByteArray damaged = Bytes(kq::StaffFile::PathIn(home.dataDir));

        const RunResult dry = home.Run({QStringLiteral("repair")});
        EXPECT_EQ(dry.code, kqctl::kExitFindings) << dry.err.toStdString();
        EXPECT_TRUE(dry.Out().contains(QStringLiteral("改为 4"))) << dry.out.toStdString();
        EXPECT_EQ(Bytes(kq::StaffFile::PathIn(home.dataDir)), damaged);

        const RunResult applied = home.Run({QStringLiteral("repair"), QStringLiteral("--apply"),
                                            QStringLiteral("--format"), QStringLiteral("json")});
        ASSERT_EQ(applied.code, kqctl::kExitOk) << applied.err.toStdString() << applied.out.toStdString();
        const QJsonArray copies = applied.Json().value(QStringLiteral("copies")).toArray();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(Bytes(copies[0].toString()), damaged);
        EXPECT_EQ(home.staff.LastRecordNo(), 4);
        const RunResult check = home.Run({QStringLiteral("check")});
        EXPECT_EQ(check.code, kqctl::kExitOk) << check.out.toStdString();
        EXPECT_EQ(home.Run({QStringLiteral("compact")}).code, kqctl::kExitOk);
        EXPECT_EQ(
            home.Run({QStringLiteral("staff"), QStringLiteral("list")}).Out().count(QStringLiteral("在册")),
            3);
    }
}

// What cannot be mended safely is named with what to do, and left alone.
TEST(KqctlRepair, NamesWhatItCannotMend)
{
    Home home;
    Members(home);
    ASSERT_TRUE(home.attendance.Raw().Truncate(0).ok());
    const RunResult r = home.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    EXPECT_EQ(r.code, kqctl::kExitFindings);
    EXPECT_TRUE(r.Out().contains(QStringLiteral("attendance_missing"))) << r.out.toStdString();
    EXPECT_TRUE(r.Out().contains(QStringLiteral("从备份恢复 KQ_JL.DAT"))) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(kq::AttendanceFile::PathIn(home.dataDir)).size(), 0);
    const RunResult clean = [] {
        Home sound;
        Members(sound);
        return sound.Run({QStringLiteral("repair")});
    }();
    EXPECT_EQ(clean.code, kqctl::kExitOk);
    EXPECT_TRUE(clean.Out().contains(QStringLiteral("无需修复"))) << clean.out.toStdString();
}

// A RecordNo gone to 0 is mended from the attendance record that carries the
// member, and the member's days stay hers through a compaction; one that
// points at another member's record cannot be mended and is named.
TEST(KqctlRepair, MendsARecordNoFromTheAttendanceRecordThatCarriesTheMember)
{
    Home home;
    Members(home);
    kq::StaffRecord damaged = home.staff.Read(4);
    damaged.recordNo = 0;
    ASSERT_TRUE(home.staff.Write(4, damaged).ok());
    const QByteArray days = home.attendance.Raw().Read(4);
    for (const QStringList &command : WritingCommands(home))
        EXPECT_EQ(home.Run(command).code, kqctl::kExitError) << command.join(u' ').toStdString();

    const RunResult applied = home.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    ASSERT_EQ(applied.code, kqctl::kExitOk) << applied.out.toStdString() << applied.err.toStdString();
    EXPECT_TRUE(applied.Out().contains(QStringLiteral("发现 1 处问题"))) << applied.out.toStdString();
    EXPECT_EQ(home.staff.Read(4).recordNo, 4);
    ASSERT_EQ(home.Run({QStringLiteral("compact")}).code, kqctl::kExitOk);
    EXPECT_EQ(home.attendance.Raw().Read(4), days);

    Home other;
    Members(other);
    kq::StaffRecord crossed = other.staff.Read(3);
    crossed.recordNo = 4;
    ASSERT_TRUE(other.staff.Write(3, crossed).ok());
    const RunResult left = other.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    EXPECT_EQ(left.code, kqctl::kExitFindings);
    EXPECT_TRUE(left.Out().contains(QStringLiteral("key_mismatch"))) << left.out.toStdString();
    EXPECT_EQ(other.staff.Read(3).recordNo, 4);
}

// A header lowered below its members while KQ_JL.DAT lost its last record:
// raised, the header would make the member whose days are gone look like an
// add a stop cut short, which the next add overwrites. The repair names both
// faults, mends neither, and the writers go on refusing.
TEST(KqctlRepair, ListsEveryFaultAndSaysWhatIsLeft)
{
    Home home;
    for (int i = 1; i <= 19; ++i)
        home.Add(QString::number(1000 + i), QStringLiteral("职工%1").arg(i), QStringLiteral("车间"));
    SetHeader(home, 10);
    ASSERT_TRUE(home.attendance.Raw().Truncate(19).ok());

    const RunResult applied = home.Run({QStringLiteral("repair"), QStringLiteral("--apply")});
    EXPECT_EQ(applied.code, kqctl::kExitFindings) << applied.out.toStdString();
    EXPECT_EQ(home.staff.LastRecordNo(), 10);
    EXPECT_TRUE(applied.Out().contains(QStringLiteral("header_below_pairs"))) << applied.out.toStdString();
    EXPECT_TRUE(applied.Out().contains(QStringLiteral("attendance_missing"))) << applied.out.toStdString();
    EXPECT_TRUE(applied.Out().contains(QStringLiteral("1019"))) << applied.out.toStdString();
    const QByteArray staff = Bytes(kq::StaffFile::PathIn(home.dataDir));
    for (const QStringList &command : WritingCommands(home))
        EXPECT_EQ(home.Run(command).code, kqctl::kExitError) << command.join(u' ').toStdString();
    EXPECT_EQ(Bytes(kq::StaffFile::PathIn(home.dataDir)), staff);
}

// A header far beyond the file would send the next add past its end; the
// start of an add a stop cut short is removed.
TEST(KqctlRepair, LowersAHeaderBeyondTheFileAndRemovesAnInterruptedAdd)
{
    {
        Home home;
        Members(home);
        SetHeader(home, 30000);
        for (const QStringList &command : WritingCommands(home))
            EXPECT_EQ(home.Run(command).code, kqctl::kExitError) << command.join(u' ').toStdString();
        ASSERT_EQ(home.Run({QStringLiteral("repair"), QStringLiteral("--apply")}).code, kqctl::kExitOk);
        EXPECT_EQ(home.staff.LastRecordNo(), 4);
        EXPECT_EQ(home.Run({QStringLiteral("check")}).code, kqctl::kExitOk);
    }
    {
        Home home;
        Members(home);
        kq::StaffRecord half = home.staff.Read(4);
        half.staffNumber = QStringLiteral("1004");
        half.recordNo = 5;
        ASSERT_TRUE(home.staff.Write(5, half).ok()); // the staff record, then the stop
        const RunResult check = home.Run({QStringLiteral("check")});
        EXPECT_TRUE(check.Out().contains(QStringLiteral("record_beyond_header"))) << check.out.toStdString();
        ASSERT_EQ(home.Run({QStringLiteral("repair"), QStringLiteral("--apply")}).code, kqctl::kExitOk);
        EXPECT_EQ(QFileInfo(kq::StaffFile::PathIn(home.dataDir)).size(), 4 * kq::kStaffRecordLength);
        EXPECT_EQ(home.Run({QStringLiteral("check")}).code, kqctl::kExitOk);
    }
}

// A stray marker beside an empty KQ_JL.tem emptied KQ_JL.DAT during a punch
// import; read commands paired the new register with the old attendance.
TEST(KqctlGuard, AnIncompleteCompactionIsNeitherTrustedNorRead)
{
    Home home;
    Members(home);
    const QString punches = home.WriteFile(QStringLiteral("p.csv"), "1002,2023-3-1,8:00\n");
    QFile(kq::reg::AttendanceTemporaryIn(home.dataDir)).open(QIODevice::WriteOnly);
    QFile::copy(kq::StaffFile::PathIn(home.dataDir), kq::reg::StaffTemporaryIn(home.dataDir));
    QFile(kq::reg::CompactionMarkerIn(home.dataDir)).open(QIODevice::WriteOnly);
    const QByteArray attendance = Bytes(kq::AttendanceFile::PathIn(home.dataDir));

    for (const QStringList &read :
         {QStringList{QStringLiteral("month"), QStringLiteral("1001"), QStringLiteral("3")},
          QStringList{QStringLiteral("summary"), QStringLiteral("3")},
          QStringList{QStringLiteral("staff"), QStringLiteral("list")}}) {
        const RunResult r = home.Run(read);
        EXPECT_EQ(r.code, kqctl::kExitError) << read.join(u' ').toStdString();
        EXPECT_TRUE(r.Err().contains(QStringLiteral("RD_XX.ok"))) << r.err.toStdString();
    }
    const RunResult first = home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches});
    EXPECT_EQ(first.code, kqctl::kExitError);
    EXPECT_TRUE(first.Err().contains(QStringLiteral("保持不变"))) << first.err.toStdString();
    EXPECT_EQ(Bytes(kq::AttendanceFile::PathIn(home.dataDir)), attendance);
    EXPECT_FALSE(QFile::exists(kq::reg::CompactionMarkerIn(home.dataDir)));
    const RunResult second = home.Run({QStringLiteral("punch"), QStringLiteral("import"), punches});
    EXPECT_EQ(second.code, kqctl::kExitOk) << second.err.toStdString();
    EXPECT_EQ(home.attendance.Read(2).StatusWord(5, 3), 85);
}

// Two program directories naming one data directory imported side by side:
// the data directory's own lock keeps the second out.
TEST(KqctlGuard, ASecondProgramDirectoryOnTheSameDataWaits)
{
    Home home;
    Members(home);
    kq::test::TempDir second;
    ASSERT_TRUE(QFile::copy(kq::SysParamPath(home.dir.path()), kq::SysParamPath(second.path())));
    const QString csv = home.WriteFile(QStringLiteral("s.csv"), "新人,,,,,,,2003-9-1,2001,,,0\n");
    // This process stands for the other program directory's writer.
    kq::reg::DataLock other(home.dataDir);
    ASSERT_EQ(other.Take(), kq::InstanceLock::Outcome::Taken);
    QProcess p;
    p.start(QStringLiteral(KQCTL_BINARY), {QStringLiteral("staff"), QStringLiteral("import"), csv,
                                           QStringLiteral("--home"), second.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), kqctl::kExitLocked) << p.readAllStandardError().toStdString();
    EXPECT_EQ(home.staff.LastRecordNo(), 4);
    other.Release();
    p.start(QStringLiteral(KQCTL_BINARY), {QStringLiteral("staff"), QStringLiteral("import"), csv,
                                           QStringLiteral("--home"), second.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), kqctl::kExitOk) << p.readAllStandardError().toStdString();
    EXPECT_EQ(home.staff.LastRecordNo(), 5);
}

// A demo stopped half way left a directory that refused every new demo.
TEST(KqctlDemoRestart, AHalfBuiltDemoIsBuiltAgain)
{
    kq::test::TempDir dir;
    const QString home = QDir(dir.path()).filePath(QStringLiteral("demo"));
    QDir().mkpath(QDir(home).filePath(QStringLiteral("KQDEMO")));
    QFile sys(kq::SysParamPath(home));
    ASSERT_TRUE(sys.open(QIODevice::WriteOnly));
    sys.write(QByteArray(214, 'x'));
    sys.close();
    QFile(QDir(home).filePath(QStringLiteral("kqdemo.part"))).open(QIODevice::WriteOnly);
    const RunResult r =
        Home::RunIn({QStringLiteral("demo"), QStringLiteral("--home"), home}, QDate(2024, 3, 27));
    EXPECT_EQ(r.code, kqctl::kExitOk) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("kqdemo.part"))));
    // A finished demo is still never built over.
    const RunResult again =
        Home::RunIn({QStringLiteral("demo"), QStringLiteral("--home"), home}, QDate(2024, 3, 27));
    EXPECT_EQ(again.code, kqctl::kExitError);
}

// A staff import on a nearly full disk misreported the rows written and
// left a half-added member.
TEST(KqctlFullDisk, AStaffImportSaysWhatIsSurelyWrittenAndLeavesNoHalfMember)
{
    Home home;
    Members(home);
    QByteArray rows;
    for (int i = 0; i < 5; ++i)
        rows += QStringLiteral("新人%1,,,,,,,2003-9-1,20%1,,,0\n").arg(i, 2, 10, QChar(u'0')).toUtf8();
    const QString csv = home.WriteFile(QStringLiteral("s.csv"), rows);
    RunResult r;
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = 6 * kq::kAttendanceRecordLength; // room for two more members
        ::setrlimit(RLIMIT_FSIZE, &limit);
        r = home.Run({QStringLiteral("staff"), QStringLiteral("import"), csv});
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_TRUE(r.Err().contains(QStringLiteral("此前的 2 行已写入"))) << r.err.toStdString();
    EXPECT_EQ(home.staff.LastRecordNo(), 6);
    EXPECT_EQ(home.Run({QStringLiteral("check")}).code, kqctl::kExitOk);
    EXPECT_EQ(home.Run({QStringLiteral("staff"), QStringLiteral("import"), csv}).code, kqctl::kExitFindings)
        << "the next run adds the rest and refuses the two already there";
    EXPECT_EQ(home.staff.LastRecordNo(), 9);
}

// Exports cannot carry a formula into a spreadsheet, and an export imported
// again gives back the same texts.
TEST(KqctlCsvExport, FormulaCellsAreNeutralisedAndComeBackOnImport)
{
    Home home;
    home.Add(QStringLiteral("1001"), QStringLiteral("=1+2"), QStringLiteral("@SUM(A1)"));
    const RunResult exported = home.Run({QStringLiteral("staff"), QStringLiteral("export")});
    ASSERT_EQ(exported.code, kqctl::kExitOk);
    EXPECT_TRUE(exported.Out().contains(QStringLiteral("'=1+2,"))) << exported.out.toStdString();
    EXPECT_TRUE(exported.Out().contains(QStringLiteral("'@SUM(A1)"))) << exported.out.toStdString();
    const RunResult listed =
        home.Run({QStringLiteral("staff"), QStringLiteral("list"), QStringLiteral("--format=csv")});
    EXPECT_FALSE(listed.Out().contains(QStringLiteral(",=1+2"))) << listed.out.toStdString();

    Home other;
    const QString csv = other.WriteFile(QStringLiteral("e.csv"), exported.out);
    ASSERT_EQ(other.Run({QStringLiteral("staff"), QStringLiteral("import"), csv}).code, kqctl::kExitOk);
    EXPECT_EQ(kq::StripSpaces(other.staff.Read(2).name), QStringLiteral("=1+2"));
    EXPECT_EQ(other.Run({QStringLiteral("staff"), QStringLiteral("export")}).out, exported.out);
}

// An endless input stops at the record limit instead of hanging.
TEST(KqctlCsvImport, AnEndlessLineIsRefused)
{
    Home home;
    Members(home);
    const RunResult r =
        home.Run({QStringLiteral("punch"), QStringLiteral("import"), QStringLiteral("/dev/zero")});
    EXPECT_EQ(r.code, kqctl::kExitError);
    EXPECT_TRUE(r.Err().contains(QStringLiteral("/dev/zero:1:"))) << r.err.toStdString();
}

// The holiday calendar lives in the data directory too: a writer of another
// program directory on the same data keeps it from changing under it.
TEST(KqctlGuard, TheHolidayCalendarWaitsForTheDataLock)
{
    Home home;
    Members(home);
    kq::reg::DataLock other(home.dataDir);
    ASSERT_EQ(other.Take(), kq::InstanceLock::Outcome::Taken);
    const QStringList add = {QStringLiteral("holidays"),
                             QStringLiteral("add"),
                             QStringLiteral("2025-10-1"),
                             QStringLiteral("off"),
                             QStringLiteral("国庆节"),
                             QStringLiteral("--home"),
                             home.dir.path()};
    QProcess p;
    p.start(QStringLiteral(KQCTL_BINARY), add);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), kqctl::kExitLocked) << p.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(QDir(home.dataDir).filePath(QStringLiteral("KQ_JJR.TXT"))));
    other.Release();
    p.start(QStringLiteral(KQCTL_BINARY), add);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), kqctl::kExitOk) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(home.dataDir).filePath(QStringLiteral("KQ_JJR.TXT"))));
}
