// A writer of the program's files that a test kills with SIGKILL at any
// moment. It drives the core as the windows do and prints one line on
// stdout, unbuffered, after each write the core reported as done:
//   punch <programDir> <yyyy-MM-dd> <hh:mm>   the clock-in terminal: every
//       member's number typed in turn; "OK <number>" after each "OK!"
//   remark <programDir> <tag> [days]          the remark editor: a remark on
//       each day (28 of them) of each member;
//       "R <recordNo> <month> <position> <text>"
//   add <programDir> <prefix> [count]         the staff editor's add:
//       members <prefix>1, <prefix>2, ... (5000 of them); "A <number>",
//       after "M" when it first mended the header an earlier kill left
//   backup <programDir> [count]               backups, one a second of the
//       clock from 2023-03-31 09:00 (10 of them); "B <path>" after each
//   restore <programDir> <zip>                a restore of the backup;
//       "R" once it is done
//   stamp <programDir> <yyyy-MM-dd>           the old program's records
//       given their years, as the first writer gives them; "S <records>"
// It exits 0 when it has nothing more to write, 2 on a refused write.
// With KQ_KILL_CUT=N:K in its environment it ends itself inside its N-th
// write of a data file (counted from 1), after putting on the disk the part
// before the K-th place a kill can cut that write: 0 is before its first
// byte, then each page boundary inside it. A write with fewer such places is
// made whole, and the count goes on; "CUT" on stderr tells that it cut.

#include "backup/Backup.h"
#include "backup/Restore.h"
#include "core/processing/DayRemark.h"
#include "core/records/Attendance.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"
#include "core/register/Register.h"
#include "core/register/Repair.h"
#include "core/register/YearStamps.h"
#include "core/shell/Session.h"
#include "core/staff/StaffRegister.h"
#include "core/terminal/Terminal.h"
#include "support/Fakes.h"

#include <QDate>
#include <QTime>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace kq;

namespace {

void Say(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            std::_Exit(3);
        done += n;
    }
}

long g_cutWrite = 0;
long g_cutPlace = 0;
long g_writes = 0;

void CutInside(QFile &file, qint64 offset, QByteArrayView bytes)
{
    if (++g_writes != g_cutWrite)
        return;
    // The places a kill can cut a write of the page cache: before it, and at
    // every page boundary it crosses.
    constexpr qint64 kPage = 4096;
    qint64 cut = -1;
    if (g_cutPlace == 0) {
        cut = 0;
    } else {
        const qint64 boundary = (offset / kPage + g_cutPlace) * kPage;
        if (boundary < offset + bytes.size())
            cut = boundary - offset;
    }
    if (cut < 0)
        return;
    qint64 done = 0;
    while (done < cut) {
        const ssize_t n = ::pwrite(file.handle(), bytes.data() + done, static_cast<size_t>(cut - done),
                                   static_cast<off_t>(offset + done));
        if (n <= 0)
            std::_Exit(3);
        done += n;
    }
    std::fputs("CUT\n", stderr);
    std::fflush(stderr);
    ::raise(SIGKILL);
}

int Refused(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return 2;
}

int Punch(const LoadedSysParams &params, const QString &programDir, const QDate &day, const QTime &time)
{
    test::FakeClock clock(QDateTime(day, time));
    test::FakePrompter prompter;
    test::FakeShutdown shutdown;
    Session session;
    session.programDir = programDir;
    session.dataDir = params.dataDir;
    session.sysParam = params.record;
    session.clock = &clock;
    session.prompter = &prompter;
    session.shutdown = &shutdown;

    ClockInTerminal terminal(session);
    terminal.Load();
    (void)terminal.Tick();
    if (!terminal.Accepting())
        return Refused(QStringLiteral("the terminal takes no punches at %1 %2 (%3)")
                           .arg(day.toString(Qt::ISODate), time.toString(), prompter.warnings.join(u'|')));
    StaffFile staff(params.dataDir);
    if (!staff.OpenReadOnly())
        return Refused(QStringLiteral("cannot open the staff file"));
    const int last = staff.LastRecordNo();
    std::vector<QString> numbers;
    for (int n = 2; n <= last; ++n) {
        const StaffRecord r = staff.Read(n);
        if (r.IsLive())
            numbers.push_back(StripSpaces(r.staffNumber));
    }
    for (const QString &number : numbers) {
        terminal.EntryChanged(number);
        terminal.EnterPressed();
        if (terminal.View().result == QStringLiteral("OK!"))
            Say(QStringLiteral("OK ") + number);
        else if (terminal.View().result != QStringLiteral(" 重复登录！"))
            return Refused(QStringLiteral("punch of %1: %2").arg(number, terminal.View().result));
    }
    return 0;
}

int Remark(const LoadedSysParams &params, const QString &tag, int days)
{
    StaffFile staff(params.dataDir);
    AttendanceFile attendance(params.dataDir);
    RemarksFile remarks(params.dataDir);
    if (!staff.OpenReadOnly() || !attendance.Open() || !remarks.Open())
        return Refused(QStringLiteral("cannot open the data files"));
    const int cutoff = params.record.cutoffDay;
    const int last = staff.LastRecordNo();
    AttendanceRecord buffer;
    // Days of the attendance month that ends on 25 March 2023.
    for (int position = 1; position <= days; ++position) {
        const QDate day = QDate(2023, 2, 25).addDays(position);
        const DayPlace place = PlaceOf(day, cutoff);
        for (int n = 2; n <= last; ++n) {
            const QString text = QStringLiteral("%1 第%2天 %3号").arg(tag).arg(place.position).arg(n);
            const Result<std::int32_t> saved =
                SaveDayRemark(attendance.DataDir(), RemarkTarget{n, 0, {}, place}, text, buffer);
            if (!saved)
                return Refused(saved.error());
            Say(QStringLiteral("R %1 %2 %3 %4").arg(n).arg(place.month.index).arg(place.position).arg(text));
        }
    }
    return 0;
}

int Add(const LoadedSysParams &params, const QString &prefix, int count)
{
    staff::StaffRegister reg(params.dataDir);
    // As the staff editor opens: a header an earlier kill left below
    // complete members is offered mended, and the user says yes.
    test::FakePrompter prompter;
    prompter.answers = {true};
    if (Status s = reg::OpenOfferingMend(params.dataDir, &prompter, [&reg] { return reg.Open(); }); !s)
        return Refused(s.error());
    if (!prompter.questions.isEmpty())
        Say(QStringLiteral("M"));
    for (int i = 1; i <= count; ++i) {
        staff::StaffForm form;
        form[staff::NameBox] = QStringLiteral("新人%1").arg(i);
        form[staff::StaffNumberBox] = prefix + QString::number(i);
        form[staff::SeniorityDateBox] = QStringLiteral("2020-1-1");
        form[staff::DepartmentBox] = QStringLiteral("一科");
        form[staff::WageGradeBox] = QStringLiteral("3");
        const staff::EditResult result = reg.Add(form);
        if (result.outcome != staff::EditOutcome::Written)
            return Refused(QStringLiteral("add %1: %2").arg(form[staff::StaffNumberBox], result.message));
        Say(QStringLiteral("A ") + form[staff::StaffNumberBox]);
    }
    return 0;
}

int MakeBackups(const LoadedSysParams &params, const QString &programDir, int count)
{
    const Result<std::unique_ptr<reg::Register>> held = reg::Register::Hold(params.dataDir);
    if (!held)
        return Refused(held.error());
    for (int i = 0; i < count; ++i) {
        const QDateTime at(QDate(2023, 3, 31), QTime(9, 0).addSecs(i));
        const Result<backup::Made> made =
            backup::MakeBackup({programDir, params.dataDir}, backup::Reason::Manual, at, {});
        if (!made)
            return Refused(made.error());
        Say(QStringLiteral("B ") + made->path);
    }
    return 0;
}

int RestoreBackup(const LoadedSysParams &params, const QString &programDir, const QString &zip)
{
    const Result<std::unique_ptr<reg::Register>> held =
        reg::Register::Hold(params.dataDir, journal::ThisProcess(QStringLiteral("restore")));
    if (!held)
        return Refused(held.error());
    reg::Register *reg = held->get();
    backup::RestoreOptions options;
    options.at = QDateTime(QDate(2023, 3, 31), QTime(10, 0));
    options.journalChange = [reg](const journal::Change &change) { return reg->JournalChange(change); };
    const Result<backup::RestoreReport> restored =
        backup::Restore({programDir, params.dataDir}, zip, options);
    if (!restored)
        return Refused(restored.error());
    Say(QStringLiteral("R"));
    return 0;
}

int Stamp(const LoadedSysParams &params, const QDate &today)
{
    const Result<reg::StampReport> stamped =
        reg::StampUnmarkedRecords(params.dataDir, today, params.record.cutoffDay);
    if (!stamped)
        return Refused(stamped.error());
    Say(QStringLiteral("S %1").arg(stamped->records));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 64;
    const QString mode = QString::fromUtf8(argv[1]);
    if (const char *cut = std::getenv("KQ_KILL_CUT")) {
        const QList<QByteArray> at = QByteArray(cut).split(':');
        if (at.size() != 2)
            return 64;
        g_cutWrite = at[0].toLong();
        g_cutPlace = at[1].toLong();
        SetWriteProbe(&CutInside);
    }
    const QString programDir = QString::fromUtf8(argv[2]);
    const Result<LoadedSysParams> params = LoadSysParams(programDir);
    if (!params || params->dataDir.isEmpty())
        return Refused(QStringLiteral("no defined system in %1").arg(programDir));
    if (mode == QStringLiteral("punch") && argc == 5)
        return Punch(*params, programDir, QDate::fromString(QString::fromUtf8(argv[3]), Qt::ISODate),
                     QTime::fromString(QString::fromUtf8(argv[4]), QStringLiteral("hh:mm")));
    if (mode == QStringLiteral("remark"))
        return Remark(*params, QString::fromUtf8(argv[3]), argc > 4 ? std::atoi(argv[4]) : 28);
    if (mode == QStringLiteral("add"))
        return Add(*params, QString::fromUtf8(argv[3]), argc > 4 ? std::atoi(argv[4]) : 5000);
    if (mode == QStringLiteral("backup"))
        return MakeBackups(*params, programDir, std::atoi(argv[3]));
    if (mode == QStringLiteral("stamp"))
        return Stamp(*params, QDate::fromString(QString::fromUtf8(argv[3]), Qt::ISODate));
    if (mode == QStringLiteral("restore"))
        return RestoreBackup(*params, programDir, QString::fromUtf8(argv[3]));
    return 64;
}
