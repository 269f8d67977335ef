// The figures ./benchmark prints: each operation on registers made here,
// beside the floor it cannot beat, both measured in the same run.
#include "backup/Backup.h"
#include "core/journal/Journal.h"
#include "core/processing/ProcessingDesk.h"
#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/FileSync.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Register.h"
#include "core/shell/Session.h"
#include "core/staff/StaffIndex.h"
#include "core/staff/StaffRegister.h"
#include "core/summary/Summary.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"

#include "../SampleRegister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCutoff = 25;
constexpr int kRestDays = 706; // Sunday and Saturday
using kq::bench::DepartmentName;
using kq::bench::kYear;
using kq::bench::MakeRegister;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The median of `runs` timings of `what` (after one untimed warm-up).
double Median(int runs, const std::function<void()> &what, bool warmUp = true)
{
    if (warmUp)
        what();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        what();
        times.push_back(Seconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Two figures measured in turns, so that a change of the machine's load
// while they run falls on both alike: the median of each.
std::pair<double, double> MediansInTurns(int runs, const std::function<void()> &first,
                                         const std::function<void()> &second)
{
    first();
    second();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        first();
        a.push_back(Seconds(Clock::now() - start));
        start = Clock::now();
        second();
        b.push_back(Seconds(Clock::now() - start));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

struct Child
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    long maxRssKb = 0;
    int status = -1;
};

// This program's environment with `extra` ("NAME=value") put over it.
std::vector<QByteArray> EnvironmentWith(const QStringList &extra)
{
    std::vector<QByteArray> added;
    for (const QString &e : extra)
        added.push_back(e.toLocal8Bit());
    std::vector<QByteArray> all;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(added.begin(), added.end(), [&](const QByteArray &a) { return a.startsWith(name); }))
            all.push_back(entry);
    }
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

// Starts a program with its output thrown away; 0 when it could not start.
pid_t Spawn(const QStringList &arguments, const QStringList &environment = {})
{
    std::vector<QByteArray> args;
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env = EnvironmentWith(environment);
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program to its end; its time and peak memory.
Child Run(const QStringList &arguments, const QStringList &environment = {})
{
    Child child;
    const auto start = Clock::now();
    const pid_t pid = Spawn(arguments, environment);
    if (pid == 0)
        return child;
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    child.seconds = Seconds(Clock::now() - start);
    child.maxRssKb = usage.ru_maxrss;
    child.cpuSeconds = Seconds(std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return child;
}

Child MedianOf(std::vector<Child> all)
{
    std::sort(all.begin(), all.end(), [](const Child &a, const Child &b) { return a.seconds < b.seconds; });
    Child m = all[all.size() / 2];
    for (const Child &c : all)
        m.maxRssKb = std::max(m.maxRssKb, c.maxRssKb);
    return m;
}

Child MedianRun(int runs, const QStringList &arguments, const QStringList &environment = {})
{
    Run(arguments, environment);
    std::vector<Child> all;
    all.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i)
        all.push_back(Run(arguments, environment));
    return MedianOf(std::move(all));
}

// Two programs run in turns, as MediansInTurns measures.
std::pair<Child, Child> MedianRunsInTurns(int runs, const QStringList &first, const QStringList &second)
{
    Run(first);
    Run(second);
    std::vector<Child> a;
    std::vector<Child> b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(Run(first));
        b.push_back(Run(second));
    }
    return {MedianOf(std::move(a)), MedianOf(std::move(b))};
}

// The peak memory of a program, in kB; -1 when it cannot be known. A child
// spawned from here would be charged this program's own peak (the kernel
// keeps the larger of the memory before and after the exec), so the run goes
// through time(1), whose own footprint is small.
long PeakMemoryKb(const QStringList &arguments, const QString &scratch)
{
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFile::exists(time))
        return -1;
    QFile::remove(scratch);
    const Child child =
        Run(QStringList{time, QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), scratch} +
            arguments);
    // An import that refused rows ends with 1, and time(1) then says so on
    // a line before the figure.
    QFile f(scratch);
    if ((child.status != 0 && child.status != 1) || !f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long kb = QString::fromLatin1(f.readAll()).trimmed().split(u'\n').last().toLong(&ok);
    return ok ? kb : -1;
}

qint64 ReadWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    QByteArray buffer(1 << 16, '\0');
    qint64 total = 0;
    for (qint64 got; (got = f.read(buffer.data(), buffer.size())) > 0;)
        total += got;
    return total;
}

void WriteOneRecordAndSync(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) {
        f.write(QByteArray(kq::kAttendanceRecordLength, 'x'));
        kq::SyncToDisk(f);
    }
}

void CopyAndSync(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::copy(from, to);
    QFile f(to);
    if (f.open(QIODevice::ReadWrite))
        kq::SyncToDisk(f);
}

int g_failures = 0;

void Line(const char *what, double seconds, const char *floorName, double floorSeconds, double target,
          const char *extra = "")
{
    const double ratio = seconds / floorSeconds;
    if (target <= 0) {
        std::printf("%-46s %9.2f ms  %-34s %9.2f ms  %6.2f x  (not a target)%s\n", what, seconds * 1e3,
                    floorName, floorSeconds * 1e3, ratio, extra);
        std::fflush(stdout);
        return;
    }
    const bool holds = ratio <= target;
    if (!holds)
        ++g_failures;
    std::printf("%-46s %9.2f ms  %-34s %9.2f ms  %6.2f x  (target <= %4.1f x) %s%s\n", what, seconds * 1e3,
                floorName, floorSeconds * 1e3, ratio, target, holds ? "ok" : "MISSED", extra);
    std::fflush(stdout);
}

void Punches(const QString &dataDir, int members, const QString &scratch)
{
    kq::StaffFile staff(dataDir);
    kq::AttendanceFile attendance(dataDir);
    if (!staff.Open() || !attendance.Open())
        return;
    const int last = staff.LastRecordNo();
    const kq::DayPlace today = kq::PlaceOf(QDate(kYear, 6, 14), kCutoff);
    kq::PunchKind kind;
    kind.bit = 1 << 7; // never set in the generated days: every punch is written
    kind.flag = 8;
    int member = members - 1; // the last members, the last built into the index
    kq::AttendanceRecord buffer;
    // The terminal's own path: it builds its number index when it loads the
    // register (one reading of RD_XX.DAT), so a punch is a lookup in memory,
    // the member's staff record read again and the durable write.
    kq::staff::StaffNumberIndex index;
    index.Build(staff, last);
    const double punch = Median(9, [&] {
        // Skip deleted members, whose numbers no one punches.
        if (kq::bench::IsDeleted(member))
            --member;
        const kq::Result<kq::staff::PunchMember> found =
            kq::staff::LookUpPunchMember(index, staff, kq::bench::StaffNumberOf(member));
        if (found)
            (void)kq::RecordPunch(attendance, buffer, found.value().attendanceRecord, today, kind);
        --member;
    });
    const double floor = Median(9, [&] {
        ReadWhole(kq::StaffFile::PathIn(dataDir));
        WriteOneRecordAndSync(scratch);
    });
    const QByteArray what =
        QStringLiteral("punch, %1 members (lookup + durable write)").arg(members).toUtf8();
    Line(what.constData(), punch, "read RD_XX.DAT + write & sync", floor, 1.5);
}

// A punch as the terminal files it: its journal line on the disk first, then
// the record, against the one durable record write it costs without one.
void JournaledPunches(const QString &dataDir, int members, const QString &scratch)
{
    kq::Result<std::unique_ptr<kq::reg::Register>> opened = kq::reg::Register::OpenForWriting(dataDir, {});
    if (!opened)
        return;
    kq::reg::Register &reg = **opened;
    const kq::DayPlace today = kq::PlaceOf(QDate(kYear, 6, 15), kCutoff);
    kq::PunchKind kind;
    kind.bit = 1 << 7;
    kind.flag = 8;
    kq::AttendanceRecord buffer;
    int recordNo = std::min(members, reg.Staff().LastRecordNo());
    const double punch = Median(9, [&] {
        const auto journaled = [&](int r, const kq::AttendanceRecord &record, std::int32_t before,
                                   std::int32_t after) {
            return reg.WriteJournaled(r, record,
                                      kq::journal::DayWordChange(QStringLiteral("punch"),
                                                                 QStringLiteral("1001"), today.month.year,
                                                                 today.month.index, today.position,
                                                                 QDate(kYear, 6, 15), before, after));
        };
        (void)kq::RecordPunch(reg.Attendance(), buffer, recordNo, today, kind, journaled);
        --recordNo;
    });
    const double floor = Median(9, [&] { WriteOneRecordAndSync(scratch); });
    Line("punch with its journal line", punch, "one record write & sync", floor, 2.0);
}

// The windows that open on the register: the staff editor up to its first
// record shown, the processing window up to the month of the last member
// looked up. The core code each window calls, in process.
void Windows(const QString &dataDir, int members)
{
    const QDate today(kYear, 6, 14);
    bool shown = true;
    const double editor = Median(5, [&] {
        kq::staff::StaffRegister reg(dataDir);
        shown = shown && reg.Open().ok() && reg.BrowseTo(2, today) == 2;
        reg.Close();
    });
    if (!shown)
        std::printf("the staff editor did not open\n");
    const QByteArray editorWhat =
        QStringLiteral("staff editor opened, %1 members, first record").arg(members).toUtf8();
    Line(editorWhat.constData(), editor, "absolute target 50 ms", 0.050, 1.0);

    kq::Session session;
    session.dataDir = dataDir;
    session.sysParam.cutoffDay = kCutoff;
    session.sysParam.restDays = kRestDays;
    int member = members - 1;
    bool found = true;
    const double processing = Median(5, [&] {
        if (kq::bench::IsDeleted(member))
            --member;
        kq::ProcessingDesk desk(session);
        found = found && desk.Load().ok() &&
                desk.Lookup(kq::bench::StaffNumberOf(member)) == kq::LookupOutcome::Found;
        desk.Close();
        --member;
    });
    if (!found)
        std::printf("the processing window did not find its member\n");
    const QByteArray processingWhat =
        QStringLiteral("processing window opened, %1 members, last looked up").arg(members).toUtf8();
    Line(processingWhat.constData(), processing, "absolute target 50 ms", 0.050, 1.0);
}

// --- The program's windows, as processes on a display --------------------

// The CPU time a process has used, user and system, in seconds; -1 once it
// is gone.
double CpuSecondsOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold spaces; the fields after it start
    // with the state, the third field, so utime and stime (the 14th and the
    // 15th) are the 12th and the 13th here.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long StatusKb(pid_t pid, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key + ':')))
            return line.mid(key.size() + 1).trimmed().split(' ').front().toLong();
    }
    return -1;
}

bool Running(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && Running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Running(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

struct Idle
{
    bool ran = false;
    double settledAfter = 0; // seconds from the start
    double percent = 0;      // of one core, over the measured window
    long rssKb = -1;
    long peakKb = -1;
};

// Starts a window and leaves it alone: once its start is over (at least
// `settle` seconds, then a second with under 20 ms of CPU, or 20 s at most),
// its CPU use over `seconds`, and its memory at the end.
Idle MeasureIdle(const QStringList &arguments, const QStringList &environment, double settle, double seconds)
{
    Idle idle;
    const pid_t pid = Spawn(arguments, environment);
    if (pid == 0)
        return idle;
    const auto start = Clock::now();
    std::vector<double> perHalfSecond;
    double before = CpuSecondsOf(pid);
    while (Running(pid)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double now = CpuSecondsOf(pid);
        perHalfSecond.push_back(now - before);
        before = now;
        const double elapsed = Seconds(Clock::now() - start);
        const size_t n = perHalfSecond.size();
        if ((elapsed >= settle && perHalfSecond[n - 1] + perHalfSecond[n - 2] < 0.020) || elapsed >= 20)
            break;
    }
    if (!Running(pid))
        return idle;
    idle.settledAfter = Seconds(Clock::now() - start);
    const double cpu0 = CpuSecondsOf(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = CpuSecondsOf(pid);
    const double wall = Seconds(Clock::now() - t0);
    idle.rssKb = StatusKb(pid, "VmRSS");
    idle.peakKb = StatusKb(pid, "VmHWM");
    idle.ran = Running(pid) && cpu0 >= 0 && cpu1 >= 0;
    idle.percent = 100 * (cpu1 - cpu0) / wall;
    Stop(pid);
    return idle;
}

void IdleLines(const char *what, const Idle &idle, bool memoryTarget)
{
    if (!idle.ran) {
        ++g_failures;
        std::printf("%-46s did not keep running\n", what);
        return;
    }
    const bool cpuHolds = idle.percent < 0.5;
    if (!cpuHolds)
        ++g_failures;
    std::printf("%-46s %8.2f %% of a core, after %.1f s of start  (target < 0.5 %%) %s\n", what, idle.percent,
                idle.settledAfter, cpuHolds ? "ok" : "MISSED");
    const bool memoryHolds = idle.peakKb >= 0 && idle.peakKb <= 64 * 1024;
    if (memoryTarget && !memoryHolds)
        ++g_failures;
    std::printf("%-46s %8.1f MB resident, %.1f MB at most%s%s\n", "",
                static_cast<double>(idle.rssKb) / 1024.0, static_cast<double>(idle.peakKb) / 1024.0,
                memoryTarget ? "  (target <= 64 MB) " : "",
                memoryTarget ? (memoryHolds ? "ok" : "MISSED") : "");
    std::fflush(stdout);
}

// The program started on the demonstration system against an empty Qt
// window, both ended by themselves once their first frame is shown; the main
// menu and the clock-in terminal left alone; the terminal's memory. The
// terminal runs on a working day at 7:55 (libfaketime), inside the morning's
// punch window; `bigHome` gives it a register of 32,766 members as well.
void ProgramWindows(const QString &kq, const QString &emptyWindow, const QString &demoHome,
                    const QString &bigHome)
{
    const QStringList quitWhenShown = {QStringLiteral("KQ_QUIT_WHEN_SHOWN=1")};
    // One after the other, so that a change of the machine's load falls on
    // both alike.
    const QStringList program = {kq, QStringLiteral("--home"), demoHome};
    // Built beside the empty window by the same ./benchmark.
    const QString textWindow = QFileInfo(emptyWindow).dir().filePath(QStringLiteral("kq_text_window"));
    const bool withTexts = QFileInfo(textWindow).isExecutable();
    Run({emptyWindow}, quitWhenShown);
    Run(program, quitWhenShown);
    if (withTexts)
        Run({textWindow}, quitWhenShown);
    std::vector<Child> empties;
    std::vector<Child> menus;
    std::vector<Child> texts;
    empties.reserve(11);
    menus.reserve(11);
    texts.reserve(11);
    for (int i = 0; i < 11; ++i) {
        empties.push_back(Run({emptyWindow}, quitWhenShown));
        menus.push_back(Run(program, quitWhenShown));
        if (withTexts)
            texts.push_back(Run({textWindow}, quitWhenShown));
    }
    const auto median = [](std::vector<Child> all) {
        const bool failed = std::any_of(all.begin(), all.end(), [](const Child &c) { return c.status != 0; });
        std::sort(all.begin(), all.end(),
                  [](const Child &a, const Child &b) { return a.seconds < b.seconds; });
        Child m = all[all.size() / 2];
        if (failed)
            m.status = -1;
        return m;
    };
    const Child empty = median(empties);
    const Child menu = median(menus);
    if (empty.status != 0 || menu.status != 0) {
        ++g_failures;
        std::printf("the windows could not start (exit %d and %d): no display?\n", empty.status, menu.status);
        return;
    }
    const QByteArray cpu = QStringLiteral(" (CPU %1 ms against %2 ms)")
                               .arg(menu.cpuSeconds * 1e3, 0, 'f', 0)
                               .arg(empty.cpuSeconds * 1e3, 0, 'f', 0)
                               .toUtf8();
    // The floor is a window showing the menu's picture and texts: an empty
    // window draws no text, and the fonts' first use is most of the gap.
    const Child text = withTexts ? median(texts) : Child{};
    if (withTexts && text.status == 0) {
        const QByteArray textCpu =
            QStringLiteral(" (CPU %1 ms)").arg(text.cpuSeconds * 1e3, 0, 'f', 0).toUtf8();
        Line("start-up to the main menu shown", menu.seconds, "the menu's picture and texts", text.seconds,
             1.10, cpu.constData());
        Line("  a Qt window with the menu's picture and texts", text.seconds, "an empty Qt window shown",
             empty.seconds, 0, textCpu.constData());
    } else {
        ++g_failures;
        std::printf("the window with the menu's texts did not start: the start-up has no floor\n");
    }
    Line("  the main menu against the empty window", menu.seconds, "an empty Qt window shown", empty.seconds,
         0);

    const double window = 15;
    IdleLines("main menu, idle", MeasureIdle({kq, QStringLiteral("--home"), demoHome}, {}, 2, window), false);

    const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    if (!QFile::exists(faketime)) {
        std::printf("the terminal's figures need libfaketime (%s)\n", qPrintable(faketime));
        return;
    }
    // Only the date and the time of day are faked: with a faked monotonic
    // clock the arrival prompt would never end and its player would ask for
    // its position ten times a second.
    const QStringList at755 = {QStringLiteral("LD_PRELOAD=") + faketime,
                               QStringLiteral("FAKETIME=@%1-06-14 07:55:00").arg(kYear),
                               QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1")};
    // The first tick plays the arrival prompt, about five seconds.
    const double prompt = 8;
    IdleLines("clock-in terminal, demo, idle between ticks",
              MeasureIdle({kq, QStringLiteral("--terminal"), QStringLiteral("--home"), demoHome}, at755,
                          prompt, window),
              true);
    if (!bigHome.isEmpty())
        IdleLines("clock-in terminal, 32,766 members, idle",
                  MeasureIdle({kq, QStringLiteral("--terminal"), QStringLiteral("--home"), bigHome}, at755,
                              prompt, window),
                  true);
}

} // namespace

// A million rows imported, punches and then members: the peak memory of
// the tool, and its time against reading the file once and writing the
// files it adds to with a sync. The register's copy takes the punches; the
// staff file fills up at 32,766 records and refuses the rest.
void Imports(const QString &kqctl, const QString &bigHome, const QString &bigData)
{
    const QString home = QDir(bigHome).filePath(QStringLiteral("imports"));
    const QString data = QDir(home).filePath(QStringLiteral("KQDEMO"));
    (void)Run({kqctl, QStringLiteral("demo"), QStringLiteral("--home"), home, QStringLiteral("--today"),
               QStringLiteral("%1-6-14").arg(kYear)});
    constexpr int kRows = 1000000;
    const QString punches = QDir(bigHome).filePath(QStringLiteral("punches.csv"));
    const QString members = QDir(bigHome).filePath(QStringLiteral("members.csv"));
    {
        QFile out(punches);
        if (!out.open(QIODevice::WriteOnly))
            return;
        QByteArray rows;
        for (int i = 0; i < kRows; ++i) {
            const int member = i % 32000 + 1;
            const QDate day = QDate(kYear, 1, 1).addDays(i / 32000);
            rows += kq::bench::StaffNumberOf(member).toLatin1() + ',' + day.toString(Qt::ISODate).toLatin1() +
                    (i % 2 ? ",17:35\n" : ",07:55\n");
            if (rows.size() > (1 << 20)) {
                out.write(rows);
                rows.clear();
            }
        }
        out.write(rows);
    }
    {
        QFile out(members);
        if (!out.open(QIODevice::WriteOnly))
            return;
        QByteArray rows;
        for (int i = 0; i < kRows; ++i) {
            // 姓名,民族,性别,身份证号,文化程度,从事专业,联系方式,工龄起计,职工工号,所在部门,聘任岗位,工资级别
            rows += QStringLiteral("员工%1,,男,,,,,,%2,办公室,,0\n").arg(i).arg(500000 + i).toUtf8();
            if (rows.size() > (1 << 20)) {
                out.write(rows);
                rows.clear();
            }
        }
        out.write(rows);
    }
    const auto fresh = [&] {
        for (const QString &name : {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT")}) {
            QFile::remove(QDir(data).filePath(name));
            QFile::copy(QDir(bigData).filePath(name), QDir(data).filePath(name));
        }
        for (const QString &log : QDir(data).entryList({QStringLiteral("KQ_RZ_*.LOG")}))
            QFile::remove(QDir(data).filePath(log));
    };
    const struct
    {
        const char *what;
        QStringList command;
        QString file;
    } imports[] = {
        {"punch import, 1,000,000 rows (process)",
         {kqctl, QStringLiteral("punch"), QStringLiteral("import"), punches, QStringLiteral("--home"), home,
          QStringLiteral("--format"), QStringLiteral("csv")},
         punches},
        {"staff import, 1,000,000 rows (process)",
         {kqctl, QStringLiteral("staff"), QStringLiteral("import"), members, QStringLiteral("--home"), home,
          QStringLiteral("--format"), QStringLiteral("csv")},
         members},
    };
    for (const auto &import : imports) {
        fresh();
        const auto start = Clock::now();
        const Child run = Run(import.command);
        const double seconds = Seconds(Clock::now() - start);
        (void)run;
        const auto floorStart = Clock::now();
        ReadWhole(import.file);
        CopyAndSync(kq::StaffFile::PathIn(bigData), QDir(home).filePath(QStringLiteral("RD_XX.cp")));
        CopyAndSync(kq::AttendanceFile::PathIn(bigData), QDir(home).filePath(QStringLiteral("KQ_JL.cp")));
        const double floor = Seconds(Clock::now() - floorStart);
        fresh();
        const long peakKb = PeakMemoryKb(import.command, QDir(home).filePath(QStringLiteral("time.txt")));
        const bool memoryHolds = peakKb >= 0 && peakKb <= 64 * 1024;
        if (!memoryHolds)
            ++g_failures;
        const QByteArray memory = QStringLiteral("  peak memory %1 MB (target <= 64 MB) %2")
                                      .arg(static_cast<double>(peakKb) / 1024.0, 0, 'f', 1)
                                      .arg(memoryHolds ? QStringLiteral("ok") : QStringLiteral("MISSED"))
                                      .toUtf8();
        Line(import.what, seconds, "read the file + copy the pair + sync", floor, 3.0, memory.constData());
    }
    fresh();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The windows' figures alone: kq_figures windows KQ EMPTY_WINDOW DEMO_HOME [BIG_HOME].
    if (args.size() >= 5 && args[1] == QStringLiteral("windows")) {
        std::printf("%-46s %12s  %-34s %12s  %7s\n", "figure", "time", "floor", "time", "ratio");
        ProgramWindows(args[2], args[3], args[4], args.value(5));
        std::printf("\n%s\n", g_failures ? "some targets were missed" : "every target holds");
        return 0;
    }
    // A register alone, for profiling: kq_figures make DATA_DIR MEMBERS.
    if (args.size() == 4 && args[1] == QStringLiteral("make"))
        return MakeRegister(args[2], args[3].toInt()) ? 0 : 2;
    // One exit compaction of DATA_DIR, for profiling.
    if (args.size() == 3 && args[1] == QStringLiteral("compact"))
        return kq::reg::CompactRegister(args[2], QDate(kYear, 6, 14)) ? 0 : 2;
    // The staff editor's opening N times, for profiling.
    if (args.size() == 4 && args[1] == QStringLiteral("open")) {
        for (int i = 0; i < args[3].toInt(); ++i) {
            kq::staff::StaffRegister reg(args[2]);
            if (!reg.Open() || reg.BrowseTo(2, QDate(kYear, 6, 14)) != 2)
                return 2;
        }
        return 0;
    }
    // The whole register's month summary N times, for profiling.
    if (args.size() == 4 && args[1] == QStringLiteral("summarise")) {
        kq::StaffFile staff(args[2]);
        kq::AttendanceFile attendance(args[2]);
        kq::RemarksFile remarks(args[2]);
        if (!staff.OpenReadOnly() || !attendance.OpenReadOnly() || !remarks.OpenReadOnly())
            return 2;
        const int last = staff.LastRecordNo();
        for (int i = 0; i < args[3].toInt(); ++i)
            (void)kq::SummariseDepartments(kq::DepartmentsOf(staff, last), staff, last, attendance, remarks,
                                           kq::AttendanceMonth{6, kYear}, kCutoff,
                                           kq::RestDayRule(kRestDays));
        return 0;
    }
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: kq_figures KQCTL SMALL_HOME BIG_HOME [KQ EMPTY_WINDOW DEMO_HOME]\n");
        return 2;
    }
    // Each program directory holds a system whose data directory is
    // <dir>/KQDEMO; its files are replaced by the generated register.
    const QString &kqctl = args[1];
    const QString &smallHome = args[2];
    const QString &bigHome = args[3];
    const QString smallData = QDir(smallHome).filePath(QStringLiteral("KQDEMO"));
    const QString bigData = QDir(bigHome).filePath(QStringLiteral("KQDEMO"));
    const int bigMembers = 32766;
    std::printf("making registers of 1,000 and 32,766 members (a year of days each)...\n");
    std::fflush(stdout);
    if (!MakeRegister(smallData, 1000) || !MakeRegister(bigData, bigMembers)) {
        std::fprintf(stderr, "could not make the registers\n");
        return 2;
    }
    const QString scratch = QDir(bigHome).filePath(QStringLiteral("scratch.bin"));

    std::printf("\n%-46s %12s  %-34s %12s  %7s\n", "figure", "time", "floor", "time", "ratio");
    Punches(smallData, 1000, scratch);
    Punches(bigData, bigMembers, scratch);
    JournaledPunches(smallData, 1000, scratch);

    const kq::AttendanceMonth month{6, kYear};
    {
        kq::StaffFile staff(bigData);
        kq::AttendanceFile attendance(bigData);
        kq::RemarksFile remarks(bigData);
        if (!staff.OpenReadOnly() || !attendance.OpenReadOnly() || !remarks.OpenReadOnly())
            return 2;
        const int last = staff.LastRecordNo();
        const QStringList one = {DepartmentName(5)};
        size_t rows = 0;
        const double department = Median(9, [&] {
            rows = kq::SummariseDepartments(one, staff, last, attendance, remarks, month, kCutoff,
                                            kq::RestDayRule(kRestDays))
                       .front()
                       .rows.size();
        });
        const double held = Median(3, [&] {
            const auto records = kq::ReadStaffRecords(staff, last);
            (void)kq::SummariseDepartments(one, records, last, attendance, remarks, month, kCutoff,
                                           kq::RestDayRule(kRestDays));
        });
        const QByteArray what =
            QStringLiteral("department summary, %1 members, in process").arg(rows).toUtf8();
        Line(what.constData(), department, "absolute target 5 ms", 0.005, 1.0);
        Line("  (the same holding the register, as before)", held, "absolute target 5 ms", 0.005, 0);

        const auto [whole, read] = MediansInTurns(
            9,
            [&] {
                (void)kq::SummariseDepartments(kq::DepartmentsOf(staff, last), staff, last, attendance,
                                               remarks, month, kCutoff, kq::RestDayRule(kRestDays));
            },
            [&] {
                ReadWhole(kq::StaffFile::PathIn(bigData));
                ReadWhole(kq::AttendanceFile::PathIn(bigData));
            });
        Line("whole register's summary, in process", whole, "read RD_XX.DAT + KQ_JL.DAT", read, 3.0);

        const auto [summary, decode] = MedianRunsInTurns(
            15,
            {kqctl, QStringLiteral("summary"), QStringLiteral("6"), QStringLiteral("--year"),
             QString::number(kYear), QStringLiteral("--department"), DepartmentName(5),
             QStringLiteral("--home"), bigHome},
            {kqctl, QStringLiteral("decode"), QStringLiteral("0")});
        if (summary.status != 0)
            std::printf("kqctl summary --department failed (exit %d)\n", summary.status);
        Line("kqctl summary --department (process)", summary.seconds, "kqctl decode 0", decode.seconds, 2.0);
        const Child all =
            MedianRun(3, {kqctl, QStringLiteral("summary"), QStringLiteral("6"), QStringLiteral("--year"),
                          QString::number(kYear), QStringLiteral("--home"), bigHome,
                          QStringLiteral("--format"), QStringLiteral("csv")});
        if (all.status != 0)
            std::printf("kqctl summary failed (exit %d)\n", all.status);
        long peakKb = -1;
        for (int i = 0; i < 2; ++i)
            peakKb = std::max(peakKb, PeakMemoryKb({kqctl, QStringLiteral("summary"), QStringLiteral("6"),
                                                    QStringLiteral("--year"), QString::number(kYear),
                                                    QStringLiteral("--home"), bigHome,
                                                    QStringLiteral("--format"), QStringLiteral("csv")},
                                                   QDir(bigHome).filePath(QStringLiteral("time.txt"))));
        const bool memoryHolds = peakKb >= 0 && peakKb <= 40 * 1024;
        if (!memoryHolds)
            ++g_failures;
        const QByteArray memory =
            peakKb < 0 ? QByteArray("  peak memory unknown (no /usr/bin/time)")
                       : QStringLiteral("  peak memory %1 MB (target <= 40 MB) %2")
                             .arg(static_cast<double>(peakKb) / 1024.0, 0, 'f', 1)
                             .arg(memoryHolds ? QStringLiteral("ok") : QStringLiteral("MISSED"))
                             .toUtf8();
        Line("kqctl summary, whole register (process)", all.seconds, "read RD_XX.DAT + KQ_JL.DAT", read, 0,
             memory.constData());
    }

    Windows(bigData, bigMembers);

    {
        // kqctl compact, the whole process, on a copy each time so that every
        // run has the same work, in turns with copying the files it rewrites.
        const QString copyHome = QDir(bigHome).filePath(QStringLiteral("compact"));
        const QString copyData = QDir(copyHome).filePath(QStringLiteral("KQDEMO"));
        (void)Run({kqctl, QStringLiteral("demo"), QStringLiteral("--home"), copyHome,
                   QStringLiteral("--today"), QStringLiteral("%1-6-14").arg(kYear)});
        const auto prepare = [&] {
            for (const QString &name : {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT")}) {
                QFile::remove(QDir(copyData).filePath(name));
                QFile::copy(QDir(bigData).filePath(name), QDir(copyData).filePath(name));
            }
        };
        std::vector<double> compactions;
        std::vector<double> copies;
        int failed = 0;
        for (int i = 0; i < 5; ++i) {
            prepare();
            const Child compacted =
                Run({kqctl, QStringLiteral("compact"), QStringLiteral("--home"), copyHome});
            failed += compacted.status != 0;
            compactions.push_back(compacted.seconds);
            const auto start = Clock::now();
            CopyAndSync(kq::StaffFile::PathIn(bigData), QDir(copyHome).filePath(QStringLiteral("RD_XX.cp")));
            CopyAndSync(kq::AttendanceFile::PathIn(bigData),
                        QDir(copyHome).filePath(QStringLiteral("KQ_JL.cp")));
            copies.push_back(Seconds(Clock::now() - start));
        }
        if (failed)
            std::printf("kqctl compact failed %d times\n", failed);
        std::sort(compactions.begin(), compactions.end());
        std::sort(copies.begin(), copies.end());
        Line("kqctl compact, 32,766 members (process)", compactions[2], "copy both files + sync", copies[2],
             1.5);
    }

    Imports(kqctl, bigHome, bigData);

    {
        // A backup of the whole register in turns with copying what it holds.
        const QString dir = QDir(bigHome).filePath(QStringLiteral("backups"));
        QDir().mkpath(dir);
        std::vector<double> backups;
        std::vector<double> copies;
        for (int i = 0; i < 5; ++i) {
            const QString zip = QDir(dir).filePath(QStringLiteral("b.zip"));
            QFile::remove(zip);
            auto start = Clock::now();
            const kq::Result<kq::backup::Manifest> made = kq::backup::WriteBackup(
                {bigHome, bigData}, zip, kq::backup::Reason::Manual, QDateTime::currentDateTime());
            backups.push_back(Seconds(Clock::now() - start));
            if (!made)
                std::printf("backup failed: %s\n", qPrintable(made.error()));
            start = Clock::now();
            for (const QString &name :
                 {QStringLiteral("RD_XX.DAT"), QStringLiteral("KQ_JL.DAT"), QStringLiteral("KQ_BZ.DAT")}) {
                QFile::remove(QDir(dir).filePath(name));
                CopyAndSync(QDir(bigData).filePath(name), QDir(dir).filePath(name));
            }
            copies.push_back(Seconds(Clock::now() - start));
        }
        std::sort(backups.begin(), backups.end());
        std::sort(copies.begin(), copies.end());
        Line("backup, 32,766 members (zip, checked)", backups[2], "copy the files + sync", copies[2], 3.0);
    }

    // The program itself, when it was built.
    if (args.size() >= 7)
        ProgramWindows(args[4], args[5], args[6], bigHome);
    std::printf("\n%s\n", g_failures ? "some targets were missed" : "every target holds");
    return 0;
}
