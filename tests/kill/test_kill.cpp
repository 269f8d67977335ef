#include "Fixture.h"
#include "backup/Backup.h"
#include "core/journal/Journal.h"
#include "core/records/Calendar.h"
#include "core/records/Notice.h"
#include "core/records/Remarks.h"
#include "core/register/Repair.h"
#include "core/register/RestoreSwitch.h"
#include "core/register/YearStamps.h"
#include "core/terminal/Schedule.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kqctl::test::Home;

// One run of the helper: the lines it printed (each one a write the core
// reported done) and whether it had to be killed.
struct HelperRun
{
    QStringList lines;
    bool killed = false;
    int exitCode = -1;
    QByteArray err;
    // The helper cut one of its writes and ended itself there.
    bool Cut() const { return err.contains("CUT\n"); }
};

// Starts the helper and kills it with SIGKILL right after its `killAfter`-th
// line, or `killAfterMs` milliseconds after the start when that comes first
// (a moment in the middle of a write). Lines already in the pipe when it dies
// were printed after their write and count too.
// With `cut` ("N:K"), the helper ends itself inside its N-th write instead.
HelperRun RunHelper(const QStringList &arguments, int killAfter, int killAfterMs, const QByteArray &cut = {})
{
    HelperRun run;
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        return run;
    }
    std::vector<QByteArray> args{QByteArrayLiteral(KQ_KILL_HELPER)};
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!cut.isEmpty())
            ::setenv("KQ_KILL_CUT", cut.constData(), 1);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(killAfterMs);
    const auto giveUp = Clock::now() + std::chrono::seconds(120);
    QByteArray pending;
    for (;;) {
        const auto now = Clock::now();
        if (!run.killed && now >= deadline) {
            ::kill(pid, SIGKILL);
            run.killed = true;
        }
        if (now >= giveUp) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the helper ran for two minutes";
            break;
        }
        const auto wait = run.killed ? giveUp - now : std::min(deadline, giveUp) - now;
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(
            &p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // the helper closed its end: it has ended
        pending.append(buffer, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            run.lines << QString::fromUtf8(pending.first(eol));
            pending.remove(0, eol + 1);
            if (!run.killed && run.lines.size() >= killAfter) {
                ::kill(pid, SIGKILL);
                run.killed = true;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0)
        run.err.append(buffer, n);
    ::close(out[0]);
    ::close(err[0]);
    // A half line is a line the helper did not finish saying: not counted.
    return run;
}

// The run ended by the kill, or on its own with nothing refused.
void ExpectEndedCleanly(const HelperRun &run)
{
    if (!run.killed && !run.Cut()) {
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }
}

// kqctl check finds nothing, except at record `strayAt` when that is given:
// an add cut short between its records and the header leaves them beyond the
// header, where writers refuse to go on until the header is raised (the
// editor offers that mend, as `kqctl repair --apply` makes it). Gives how
// many such findings there were.
// A kill between a change's journal line and its record leaves the change
// journaled and not made (nobody was told it was): `kqctl repair --apply`
// makes it, after which nothing of it is left. The repair would also mend
// whatever else the check found, so every other finding is judged on the
// check before it.
int ExpectCheckClean(const Home &home, int strayAt = 0)
{
    const QDate today(2023, 3, 31);
    const auto check = [&home, &today] {
        return home.Run({QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")}, today);
    };
    // The findings other than changes left to the repair, and how many of
    // them are the add's strays; each other one fails the test.
    const auto judge = [strayAt](const kqctl::test::RunResult &run, bool *notApplied) {
        int strays = 0;
        int others = 0;
        const QJsonArray findings = run.Json().value(QStringLiteral("findings")).toArray();
        for (const auto &f : findings) {
            const QJsonObject finding = f.toObject();
            const QString code = finding.value(QStringLiteral("code")).toString();
            if (code == QStringLiteral("journal_not_applied")) {
                *notApplied = true;
                continue;
            }
            // A journal line the kill cut short: its change was never made,
            // and the next writer cuts it off.
            if (code == QStringLiteral("journal_broken") &&
                finding.value(QStringLiteral("message")).toString().contains(QStringLiteral("unended_line")))
                continue;
            // The start of an add (its staff record), or a whole pair the
            // header does not count yet: the header is then one short of it.
            const bool stray = (code == QStringLiteral("record_beyond_header") &&
                                finding.value(QStringLiteral("record")).toInt() == strayAt) ||
                               (code == QStringLiteral("header_below_pairs") &&
                                finding.value(QStringLiteral("message"))
                                    .toString()
                                    .contains(QStringLiteral("改为 %1").arg(strayAt)));
            if (strayAt > 0 && stray) {
                ++strays;
            } else {
                ++others;
                ADD_FAILURE() << "kqctl check: "
                              << qPrintable(QString::fromUtf8(QJsonDocument(finding).toJson()));
            }
        }
        EXPECT_TRUE(run.code == 0 || (run.code == 1 && (strays > 0 || others > 0 || *notApplied)))
            << qPrintable(run.Out()) << qPrintable(run.Err());
        return strays;
    };
    bool notApplied = false;
    const int strays = judge(check(), &notApplied);
    if (!notApplied)
        return strays;
    const kqctl::test::RunResult repaired =
        home.Run({QStringLiteral("repair"), QStringLiteral("--apply")}, today);
    EXPECT_TRUE(repaired.code == 0 || strayAt > 0)
        << qPrintable(repaired.Out()) << qPrintable(repaired.Err());
    bool stillNotApplied = false;
    const kqctl::test::RunResult after = check();
    judge(after, &stillNotApplied);
    EXPECT_FALSE(stillNotApplied) << qPrintable(after.Out());
    EXPECT_TRUE(after.code == 0 || (after.code == 1 && strays > 0)) << qPrintable(after.Out());
    return strays;
}

class KillTest : public ::testing::Test
{
protected:
    std::mt19937 random{20230310};
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
};

TEST_F(KillTest, EveryPunchTheTerminalAcknowledgedIsOnTheDisk)
{
    Home home;
    QHash<QString, int> recordOf;
    for (int i = 1; i <= 40; ++i) {
        const QString number = QString::number(1000 + i);
        recordOf.insert(number, home.Add(number, QStringLiteral("职工%1").arg(i), QStringLiteral("一科")));
    }
    const kq::Result<kq::Schedule> schedule = kq::LoadSchedule(kq::LoadSysParams(home.dir.path())->record);
    ASSERT_TRUE(schedule.ok());
    // One time in each window of the day, and a late arrival.
    const QStringList times{QStringLiteral("07:55"), QStringLiteral("08:15"), QStringLiteral("11:45"),
                            QStringLiteral("11:55"), QStringLiteral("13:55"), QStringLiteral("14:15"),
                            QStringLiteral("17:45"), QStringLiteral("17:55")};

    int acknowledged = 0;
    int killed = 0;
    for (int round = 0; round < 32; ++round) {
        SCOPED_TRACE(round);
        const QDate day = QDate(2023, 2, 27).addDays(round / static_cast<int>(times.size()));
        const QString &time = times[round % times.size()];
        const QTime clock = QTime::fromString(time, QStringLiteral("hh:mm"));
        const std::optional<kq::PunchKind> kind =
            kq::ClassifyNow(*schedule, clock.msecsSinceStartOfDay() / 1000);
        ASSERT_TRUE(kind.has_value()) << qPrintable(time);
        const HelperRun run =
            RunHelper({QStringLiteral("punch"), home.dir.path(), day.toString(Qt::ISODate), time},
                      Pick(1, 45), Pick(0, 1) ? 100000 : Pick(0, 40));
        ExpectEndedCleanly(run);
        killed += run.killed;
        const kq::DayPlace place = kq::PlaceOf(day, 25);
        kq::AttendanceFile attendance(home.dataDir);
        ASSERT_TRUE(attendance.OpenReadOnly().ok());
        // Each punch journaled, as the day and bit it set.
        QSet<QString> journaled;
        (void)kq::journal::Read(home.dataDir, [&](const kq::journal::Line &l) {
            if (l.change.what == QStringLiteral("punch") && l.change.date == day &&
                (l.change.after.toInt() & kind->bit))
                journaled.insert(l.change.staff);
            return true;
        });
        for (const QString &line : run.lines) {
            const QString number = line.section(u' ', 1);
            ASSERT_TRUE(line.startsWith(QStringLiteral("OK ")) && recordOf.contains(number))
                << qPrintable(line);
            const kq::AttendanceRecord record = attendance.Read(recordOf.value(number));
            EXPECT_TRUE(record.StatusWordFor(place.position, place.month.index, place.month.year) & kind->bit)
                << qPrintable(number) << " " << qPrintable(day.toString(Qt::ISODate)) << " "
                << qPrintable(time);
            EXPECT_TRUE(journaled.contains(number)) << "not journaled: " << qPrintable(number);
            ++acknowledged;
        }
        ExpectCheckClean(home);
    }
    EXPECT_GT(killed, 10);
    EXPECT_GT(acknowledged, 100);
}

TEST_F(KillTest, EveryRemarkTheEditorAcknowledgedIsOnTheDisk)
{
    Home home;
    for (int i = 1; i <= 8; ++i)
        home.Add(QString::number(2000 + i), QStringLiteral("职工%1").arg(i), QStringLiteral("二科"));
    int acknowledged = 0;
    int killed = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const HelperRun run =
            RunHelper({QStringLiteral("remark"), home.dir.path(), QStringLiteral("第%1轮").arg(round)},
                      Pick(1, 230), Pick(0, 1) ? 100000 : Pick(0, 60));
        ExpectEndedCleanly(run);
        killed += run.killed;
        kq::AttendanceFile attendance(home.dataDir);
        kq::RemarksFile remarks(home.dataDir);
        ASSERT_TRUE(attendance.OpenReadOnly().ok());
        ASSERT_TRUE(remarks.OpenReadOnly().ok());
        for (const QString &line : run.lines) {
            const QStringList f = line.split(u' ');
            ASSERT_TRUE(f.size() == 7 && f[0] == QStringLiteral("R")) << qPrintable(line);
            const kq::AttendanceRecord record = attendance.Read(f[1].toInt());
            const std::int32_t pointer = record.RemarkPointer(f[3].toInt(), f[2].toInt());
            EXPECT_EQ(remarks.Read(pointer), f.mid(4).join(u' ')) << qPrintable(line);
            ++acknowledged;
        }
        ExpectCheckClean(home);
    }
    EXPECT_GT(killed, 10);
    EXPECT_GT(acknowledged, 200);
}

TEST_F(KillTest, EveryMemberTheEditorAddedIsInTheRegisterWithItsPair)
{
    Home home;
    home.Add(QStringLiteral("1"), QStringLiteral("老人"), QStringLiteral("一科"));
    QSet<QString> added;
    int killed = 0;
    int strays = 0;
    int mends = 0;
    int mendable = 0;
    bool mendLeft = false; // the last round left a header the editor offers to mend
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const HelperRun run =
            RunHelper({QStringLiteral("add"), home.dir.path(), QStringLiteral("K%1-").arg(round)},
                      Pick(1, 40), Pick(0, 1) ? 100000 : Pick(0, 60));
        ExpectEndedCleanly(run);
        killed += run.killed;
        if (mendLeft && !run.killed) {
            EXPECT_TRUE(run.lines.contains(QStringLiteral("M"))) << "the editor went on without the mend";
        }
        for (const QString &line : run.lines) {
            if (line == QStringLiteral("M")) {
                // The editor's own mend of what the last kill left.
                EXPECT_TRUE(mendLeft) << "a mend offered where none was due";
                ++mends;
                continue;
            }
            ASSERT_TRUE(line.startsWith(QStringLiteral("A "))) << qPrintable(line);
            added.insert(line.mid(2));
        }
        kq::StaffFile staff(home.dataDir);
        kq::AttendanceFile attendance(home.dataDir);
        ASSERT_TRUE(staff.OpenReadOnly().ok());
        ASSERT_TRUE(attendance.OpenReadOnly().ok());
        QHash<QString, int> live;
        for (int n = 2; n <= staff.LastRecordNo(); ++n) {
            const kq::StaffRecord r = staff.Read(n);
            if (!r.IsLive())
                continue;
            const QString number = kq::StripSpaces(r.staffNumber);
            EXPECT_FALSE(live.contains(number)) << qPrintable(number) << " twice";
            live.insert(number, n);
            EXPECT_EQ(kq::StripSpaces(attendance.Read(r.recordNo).StaffKey()), number);
        }
        for (const QString &number : added)
            EXPECT_TRUE(live.contains(number))
                << qPrintable(number) << " was added but is not in the register";
        // A header left behind complete pairs is not repaired here: the
        // next run opens as the editor does, offers the mend and goes on
        // (it would exit refused otherwise).
        const int stray = ExpectCheckClean(home, staff.LastRecordNo() + 1);
        strays += stray;
        // Records beyond the header that are not yet a complete pair are
        // only the start of an add, which the next add overwrites.
        mendLeft = kq::reg::OfferableMend(home.dataDir).has_value();
        mendable += mendLeft;
    }
    EXPECT_GT(killed, 10);
    EXPECT_GT(added.size(), 100);
    // The register takes adds again, mended by the editor's own way.
    const HelperRun last = RunHelper(
        {QStringLiteral("add"), home.dir.path(), QStringLiteral("L-"), QStringLiteral("1")}, 1000, 100000);
    EXPECT_FALSE(last.killed);
    EXPECT_EQ(last.exitCode, 0) << last.err.constData();
    EXPECT_EQ(ExpectCheckClean(home), 0);
    std::printf("%d of the kills left records beyond the header, %d of them complete pairs; %d mended by "
                "the next editor\n",
                strays, mendable, mends);
}

// The data directory's files as they are, to put back before each run.
class Snapshot
{
public:
    explicit Snapshot(const QString &dir) : m_dir(dir)
    {
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            m_files.insert(f.fileName(), file.readAll());
        }
    }
    // In place, so that files the fixture holds open stay the same files.
    void Restore() const
    {
        for (const QFileInfo &f : QDir(m_dir).entryInfoList(QDir::Files)) {
            if (!m_files.contains(f.fileName()))
                QFile::remove(f.filePath());
        }
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            QFile file(QDir(m_dir).filePath(it.key()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(it.value()), it.value().size());
        }
    }

private:
    QString m_dir;
    QHash<QString, QByteArray> m_files;
};

// Runs the helper with `arguments` once for every place a kill can cut one
// of its writes (before each write, and at each page boundary inside it),
// from `before` each time, and hands each cut run to `cut`. Stops at the
// first failure; gives how many runs were cut.
int CutEveryWrite(const Snapshot &before, const QStringList &arguments,
                  const std::function<void(const HelperRun &)> &cut)
{
    int cuts = 0;
    for (int write = 1;; ++write) {
        bool cutThisWrite = false;
        for (int at = 0;; ++at) {
            SCOPED_TRACE(QStringLiteral("write %1, place %2").arg(write).arg(at).toStdString());
            before.Restore();
            const HelperRun run =
                RunHelper(arguments, 100000, 100000, QStringLiteral("%1:%2").arg(write).arg(at).toUtf8());
            if (!run.Cut()) {
                ExpectEndedCleanly(run);
                break;
            }
            ++cuts;
            cutThisWrite = true;
            cut(run);
            if (::testing::Test::HasFailure())
                return cuts;
        }
        if (!cutThisWrite)
            break;
    }
    return cuts;
}

// A kill can also fall inside one write, cutting it at a page boundary. Every
// write of a punch and of a remark, cut before its first byte and at each
// page boundary it crosses, must leave records the check passes and every
// change acknowledged before on the disk. The members' records have no year
// yet, so a first day also stamps the month's year; or their month holds
// last year's days, which must go to that year's archive and never be lost.
class CutTest : public KillTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CutTest, AWriteCutAtAnyPlaceLeavesValidRecordsAndEveryAcknowledgedChange)
{
    const bool lastYearsMonth = GetParam();
    struct Writer
    {
        QStringList arguments;
        const char *name;
    };
    Home home;
    QHash<QString, int> recordOf;
    const QDate day(2023, 3, 1);
    const kq::DayPlace place = kq::PlaceOf(day, 25);
    // Last year's day in the same month, at another position.
    const int oldPosition = place.position + 5;
    for (int i = 1; i <= 12; ++i) {
        const QString number = QString::number(3000 + i);
        const int n = home.Add(number, QStringLiteral("职工%1").arg(i), QStringLiteral("三科"));
        recordOf.insert(number, n);
        if (lastYearsMonth) {
            kq::AttendanceRecord record = home.attendance.Read(n);
            record.SetYear(place.month.index, 2022);
            record.SetStatusWord(oldPosition, place.month.index, 1);
            ASSERT_TRUE(home.attendance.Write(n, record).ok());
        }
    }
    const Snapshot before(home.dataDir);
    const kq::Result<kq::Schedule> schedule = kq::LoadSchedule(kq::LoadSysParams(home.dir.path())->record);
    ASSERT_TRUE(schedule.ok());
    const std::optional<kq::PunchKind> kind = kq::ClassifyNow(*schedule, 7 * 3600 + 55 * 60);
    ASSERT_TRUE(kind.has_value());

    // Last year's day is in the record still, or in the archive.
    const auto expectLastYearKept = [&](const kq::AttendanceFile &attendance) {
        kq::RecordFile archive(kq::AttendanceFile::ArchivePathIn(home.dataDir, 2022),
                               kq::kAttendanceRecordLength);
        const bool archived = archive.OpenReadOnly().ok();
        for (auto it = recordOf.cbegin(); it != recordOf.cend(); ++it) {
            const kq::AttendanceRecord record = attendance.Read(it.value());
            if (record.StatusWordFor(oldPosition, place.month.index, 2022) == 1)
                continue;
            bool found = false;
            for (qint64 n = 2; archived && n <= archive.RecordCount() && !found; ++n) {
                const kq::AttendanceRecord kept = kq::AttendanceRecord::FromBytes(archive.Read(n));
                found = kq::StripSpaces(kept.StaffKey()) == it.key() &&
                        kept.StatusWordFor(oldPosition, place.month.index, 2022) == 1;
            }
            EXPECT_TRUE(found) << "last year's day of " << qPrintable(it.key()) << " is lost";
        }
    };

    const std::vector<Writer> writers{
        {{QStringLiteral("punch"), home.dir.path(), day.toString(Qt::ISODate), QStringLiteral("07:55")},
         "punch"},
        {{QStringLiteral("remark"), home.dir.path(), QStringLiteral("切"), QStringLiteral("1")}, "remark"},
    };
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.name);
        const int cuts = CutEveryWrite(before, writer.arguments, [&](const HelperRun &run) {
            kq::AttendanceFile attendance(home.dataDir);
            kq::RemarksFile remarks(home.dataDir);
            ASSERT_TRUE(attendance.OpenReadOnly().ok());
            ASSERT_TRUE(remarks.OpenReadOnly().ok());
            for (const QString &line : run.lines) {
                const QStringList f = line.split(u' ');
                if (f[0] == QStringLiteral("OK")) {
                    const kq::AttendanceRecord record = attendance.Read(recordOf.value(f[1]));
                    EXPECT_TRUE(record.StatusWordFor(place.position, place.month.index, place.month.year) &
                                kind->bit)
                        << qPrintable(line);
                } else {
                    ASSERT_TRUE(f.size() == 7 && f[0] == QStringLiteral("R")) << qPrintable(line);
                    const kq::AttendanceRecord record = attendance.Read(f[1].toInt());
                    EXPECT_EQ(remarks.Read(record.RemarkPointerFor(f[3].toInt(), f[2].toInt(), 2023)),
                              f.mid(4).join(u' '))
                        << qPrintable(line);
                }
            }
            if (lastYearsMonth)
                expectLastYearKept(attendance);
            ExpectCheckClean(home);
        });
        if (HasFailure())
            return;
        // Each member's change takes at least one write, cut at least before it.
        EXPECT_GE(cuts, 12);
    }
}

// The old program's records get their years in writes a kill can cut at a
// page boundary. Record 41 has one between the marker and the year
// of December: whatever write is cut where, the record is left without the
// marker (the next writer stamps it) or with every year it needs.
TEST_F(KillTest, AStampCutAtAnyPlaceLeavesTheRecordUnmarkedOrWithItsYears)
{
    Home home;
    int record = 0;
    for (int i = 1; i <= 40; ++i)
        record = home.Add(QString::number(4000 + i), QStringLiteral("职工%1").arg(i), QStringLiteral("四科"));
    ASSERT_EQ(record, 41);
    home.SetWord(record, 3, 5, 85);
    home.SetWord(record, 12, 7, 85);
    const Snapshot before(home.dataDir);
    const QStringList stamp{QStringLiteral("stamp"), home.dir.path(), QStringLiteral("2023-03-10")};
    const std::array<int, 13> years = kq::reg::StampYears(QDate(2023, 3, 10), 25);
    const auto expectYears = [&] {
        kq::AttendanceFile attendance(home.dataDir);
        EXPECT_TRUE(attendance.OpenReadOnly().ok());
        const kq::AttendanceRecord r = attendance.Read(record);
        if (!r.HasMarker())
            return false;
        EXPECT_EQ(r.YearOf(3), years[3]);
        EXPECT_EQ(r.YearOf(12), years[12]);
        return true;
    };
    const int cuts = CutEveryWrite(before, stamp, [&](const HelperRun &) {
        (void)expectYears();
        // The next writer finishes what the cut left.
        ExpectEndedCleanly(RunHelper(stamp, 100000, 100000));
        EXPECT_TRUE(expectYears());
        ExpectCheckClean(home);
    });
    EXPECT_GE(cuts, 2);
}

// Backups killed at any moment: a file under a backup's own name is always
// whole and checks through; what a kill leaves under a temporary name goes
// at the next backup.
TEST_F(KillTest, EveryBackupUnderItsNameIsWholeWhereverAKillFell)
{
    Home home;
    for (int i = 1; i <= 60; ++i)
        home.Add(QString::number(3000 + i), QStringLiteral("职工%1").arg(i), QStringLiteral("三科"));
    const QString dir = kq::backup::BackupDirOf(home.dir.path());
    int made = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const HelperRun run = RunHelper({QStringLiteral("backup"), home.dir.path(), QStringLiteral("3")}, 100,
                                        round % 4 == 0 ? 100000 : Pick(0, 150));
        ExpectEndedCleanly(run);
        for (const QString &line : run.lines) {
            ASSERT_TRUE(line.startsWith(QStringLiteral("B "))) << qPrintable(line);
            EXPECT_TRUE(QFileInfo::exists(line.mid(2))) << qPrintable(line);
            ++made;
        }
        for (const kq::backup::Listed &l : kq::backup::ListBackups(dir)) {
            const kq::Result<kq::backup::Checked> checked = kq::backup::VerifyBackup(l.path);
            EXPECT_TRUE(checked.ok()) << qPrintable(checked.error());
        }
        ExpectCheckClean(home);
    }
    EXPECT_GE(made, 9); // the rounds nobody killed
}

// A restore killed at any moment leaves either the files that were there or
// the restored ones, once the next writer has opened the data directory.
TEST_F(KillTest, ARestoreLeavesTheOldFilesOrTheRestoredOnesNeverAMix)
{
    Home home;
    for (int i = 1; i <= 30; ++i)
        home.Add(QString::number(4000 + i), QStringLiteral("职工%1").arg(i), QStringLiteral("四科"));
    const QString notice = kq::NoticePathIn(home.dataDir);
    home.WriteFile(notice, "\"backed up\"");
    const QString zip = home.dir.file(QStringLiteral("then.zip"));
    ASSERT_EQ(home.Run({QStringLiteral("backup"), QStringLiteral("--output"), zip}).code, kqctl::kExitOk);
    // Since then: another notice and two more members.
    home.WriteFile(notice, "\"changed since\"");
    home.Add(QStringLiteral("4031"), QStringLiteral("新人一"), QStringLiteral("四科"));
    home.Add(QStringLiteral("4032"), QStringLiteral("新人二"), QStringLiteral("四科"));
    home.staff.Close();
    home.attendance.Close();
    home.remarks.Close();
    const QStringList names = {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT"),
                               QStringLiteral("KQ_GS.DAT")};
    const auto files = [&home, &names] {
        QList<QByteArray> bytes;
        for (const QString &name : names)
            bytes.append(kqctl::test::ReadAll(QDir(home.dataDir).filePath(name)));
        return bytes;
    };
    const QList<QByteArray> now = files();
    kq::test::TempDir unpacked;
    ASSERT_TRUE(kq::backup::VerifyBackup(zip, unpacked.path()).ok());
    QList<QByteArray> then;
    for (const QString &name : names)
        then.append(kqctl::test::ReadAll(unpacked.file(QStringLiteral("data/") + name)));

    int restored = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const HelperRun run = RunHelper({QStringLiteral("restore"), home.dir.path(), zip}, 100,
                                        round % 4 == 0 ? 100000 : Pick(0, 200));
        ExpectEndedCleanly(run);
        ASSERT_TRUE(kq::reg::RecoverInterruptedRestore(home.dataDir).ok());
        const QList<QByteArray> after = files();
        if (!run.lines.isEmpty()) {
            EXPECT_EQ(after, then) << "acknowledged";
        }
        EXPECT_TRUE(after == then || after == now) << "a mix";
        restored += after == then;
        ExpectCheckClean(home);
        // Back to the later state for the next round.
        for (qsizetype i = 0; i < names.size(); ++i)
            home.WriteFile(QDir(home.dataDir).filePath(names[i]), now[i]);
        for (const QString &name : QDir(home.dataDir).entryList({QStringLiteral("*.before-restore-*")}))
            QFile::remove(QDir(home.dataDir).filePath(name));
    }
    EXPECT_GE(restored, 4); // the rounds nobody killed
}

INSTANTIATE_TEST_SUITE_P(FreshOrLastYears, CutTest, ::testing::Bool());

} // namespace
