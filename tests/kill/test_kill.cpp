#include "Fixture.h"
#include "core/records/Calendar.h"
#include "core/staff/RegisterMend.h"
#include "core/terminal/Schedule.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
};

// Starts the helper and kills it with SIGKILL right after its `killAfter`-th
// line, or `killAfterMs` milliseconds after the start when that comes first
// (a moment in the middle of a write). Lines already in the pipe when it dies
// were printed after their write and count too.
HelperRun RunHelper(const QStringList &arguments, int killAfter, int killAfterMs)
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
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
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
    bool open = true;
    while (open) {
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
        if (n <= 0) {
            open = false;
            break;
        }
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
    if (!run.killed) {
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }
}

// kqctl check finds nothing, except at record `strayAt` when that is given:
// an add cut short between its records and the header leaves them beyond the
// header, where writers refuse to go on until the header is raised (the
// editor offers that mend, as `kqctl repair --apply` makes it). Gives how many such findings there were.
int ExpectCheckClean(const Home &home, int strayAt = 0)
{
    const kqctl::test::RunResult r = home.Run(
        {QStringLiteral("check"), QStringLiteral("--format"), QStringLiteral("json")}, QDate(2023, 3, 31));
    int strays = 0;
    const QJsonArray findings = r.Json().value(QStringLiteral("findings")).toArray();
    for (const QJsonValue &f : findings) {
        const QJsonObject finding = f.toObject();
        if (strayAt > 0 &&
            finding.value(QStringLiteral("code")).toString() == QStringLiteral("record_beyond_header") &&
            finding.value(QStringLiteral("record")).toInt() == strayAt)
            ++strays;
        else
            ADD_FAILURE() << "kqctl check: "
                          << qPrintable(QString::fromUtf8(QJsonDocument(finding).toJson()));
    }
    EXPECT_TRUE(r.code == 0 || (r.code == 1 && strays > 0)) << qPrintable(r.Out()) << qPrintable(r.Err());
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
        const QString time = times[round % times.size()];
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
        for (const QString &line : run.lines) {
            const QString number = line.section(u' ', 1);
            ASSERT_TRUE(line.startsWith(QStringLiteral("OK ")) && recordOf.contains(number))
                << qPrintable(line);
            const kq::AttendanceRecord record = attendance.Read(recordOf.value(number));
            EXPECT_TRUE(record.StatusWordFor(place.position, place.month.index, place.month.year) & kind->bit)
                << qPrintable(number) << " " << qPrintable(day.toString(Qt::ISODate)) << " "
                << qPrintable(time);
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
        mendLeft = kq::staff::OfferableMend(home.dataDir).has_value();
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

} // namespace
