#pragma once

#include "Output.h"

#include "backup/Backup.h"
#include "core/ports/Clock.h"
#include "core/processing/AsOf.h"
#include "core/records/Result.h"
#include "core/records/SysParam.h"
#include "core/register/Register.h"
#include "core/shell/Startup.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace kqctl {

enum ExitCode : int {
    kExitOk = 0,
    kExitFindings = 1, // check found problems, or an import refused rows
    kExitError = 2,    // the files cannot be read or written, or the input is bad
    kExitLocked = 3,   // the program directory is in use by the program
    kExitUsage = 64,   // wrong command line
};

// Where a run of the tool writes, and the time it goes by.
struct ToolIo final
{
    QIODevice *out = nullptr;
    QIODevice *err = nullptr;
    bool errIsTerminal = false;
    bool outIsTerminal = false; // control characters in texts are shown, not sent
    const kq::Clock *clock = nullptr;
};

enum class Format { Table, Csv, Json, Xlsx };

struct Options final
{
    // Without --home: where the program keeps its files (KQ_HOME, a portable
    // copy's directory, else the user's data location).
    QString home;
    Format format = Format::Table;
    bool formatGiven = false;
    std::optional<int> year;
    std::optional<QString> department;
    std::optional<QString> staff;   // journal list: one member's changes
    std::optional<int> month;       // journal list: one attendance month's
    std::optional<QDateTime> since; // journal list: changes from then on
    std::optional<QString> output;  // a file instead of standard output
    bool all = false;
    bool dryRun = false;
    bool apply = false;   // repair writes only when asked
    bool shipped = false; // holidays import: the tables the program carries
    std::optional<QDate> today;
    QTime todayTime;                 // with --today: the moment on that day, midnight unless given
    std::optional<QString> password; // the demo's work password
    std::optional<QString> reason;   // month reopen: why
    bool yes = false;                // month close: go on past the months not explained
    bool help = false;
    QStringList positional;
    QStringList given; // the options named on the command line, for checking
};

// A failure with the exit code it ends the run with.
struct Failure final
{
    int code = kExitError;
    QString message;
};

// The program's directory opened for reading: its parameters and data directory.
struct Home final
{
    QString programDir;
    kq::SysParamRecord sys;
    QString dataDir;
};

// Reads SYS_KQ.DAT without creating or correcting anything: the tool never
// writes the parameters.
std::optional<Failure> OpenHome(const QString &programDir, Home &home);
// The attendance month rules need a cutoff day.
std::optional<Failure> RequireCutoff(const Home &home);

// Whether the report may be written to `path` (--output): only a regular
// file or a new name, never a link, a device or a FIFO, never a name in the
// data directory, and never a file the data or program directory holds
// (however it is reached). A refusal names the file.
std::optional<Failure> CheckOutputFile(const QString &path, const Home &home);

// Both register files must be there: a writer never creates one.
std::optional<Failure> RequireRegisterFiles(const Home &home);

// How a command touches the files, which decides the locks it runs under.
enum class Access {
    Reads,    // takes no lock
    Data,     // holds the data directory's lock alone: reads it whole, beside a running program
    Writes,   // holds the program's lock and the data directory's lock
    Register, // as Writes, on a sound register whose records carry their years
    // As Register, the records as they are: for a command that moves whole
    // records and changes no day, which gains nothing from the years and
    // would pay a read of every record for them.
    RegisterAsIs,
};

// The locks of one run of a command, taken as its table entry asks when the
// command opens what it works on, and held until the run ends. A run with
// --dry-run reads only. The program's lock (kq.lock) keeps the tool from
// writing beside an open window; the data directory's lock keeps out
// another program directory naming the same data. A crashed holder's lock
// is taken over.
class Run final
{
public:
    Run(const Options &options, const ToolIo &io, Access access, QString command = {});
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    Access FileAccess() const { return m_access; }
    // The program directory of --home, opened for reading; for a writer
    // locked, and for a register writer with the register checked (nothing
    // is written onto a damaged one) and the old program's records stamped
    // with their years.
    std::optional<Failure> OpenHome(Home &home);
    // For the commands that name their own directories (demo, adopt).
    std::optional<Failure> LockProgramDir(const QString &programDir);
    std::optional<Failure> LockDataDir(const QString &dataDir);
    // The register a writer's run holds, through which its changes are
    // journaled; none before OpenHome, or in a run that only reads.
    kq::reg::Register *HeldRegister() const { return m_register.get(); }

private:
    const Options &m_options;
    const ToolIo &m_io;
    Access m_access;
    QString m_command;
    std::optional<kq::InstanceLock> m_programLock;
    std::unique_ptr<kq::reg::Register> m_register;
};

// Runs one command line (without the program's name) and gives the exit code.
int RunKqctl(const QStringList &arguments, const ToolIo &io);

// The commands; each writes its report to io.out. Those that write get the
// run and open their files through it.
int CmdDecode(const Options &options, const ToolIo &io);
int CmdMonth(const Options &options, const ToolIo &io);
int CmdSummary(const Options &options, const ToolIo &io);
int CmdDetail(const Options &options, const ToolIo &io);
int CmdStaffList(const Options &options, const ToolIo &io, bool exportAll);
int CmdCheck(const Options &options, const ToolIo &io);
int CmdStaffImport(const Options &options, const ToolIo &io, Run &run);
int CmdStaffDelete(const Options &options, const ToolIo &io, Run &run);
int CmdCompact(const Options &options, const ToolIo &io, Run &run);
int CmdPunchImport(const Options &options, const ToolIo &io, Run &run);
int CmdDemo(const Options &options, const ToolIo &io, Run &run);
int CmdAdopt(const Options &options, const ToolIo &io, Run &run);
int CmdHolidaysList(const Options &options, const ToolIo &io);
int CmdHolidaysImport(const Options &options, const ToolIo &io, Run &run);
int CmdHolidaysAdd(const Options &options, const ToolIo &io, Run &run);
int CmdHolidaysDelete(const Options &options, const ToolIo &io, Run &run);

int CmdRepair(const Options &options, const ToolIo &io, Run &run);
int CmdJournalList(const Options &options, const ToolIo &io);
int CmdJournalVerify(const Options &options, const ToolIo &io);
int CmdBackup(const Options &options, const ToolIo &io, Run &run);
int CmdBackupList(const Options &options, const ToolIo &io, Run &run);
int CmdBackupVerify(const Options &options, const ToolIo &io, Run &run);
int CmdRestore(const Options &options, const ToolIo &io, Run &run);
int CmdMonthClose(const Options &options, const ToolIo &io, Run &run);
int CmdMonthReopen(const Options &options, const ToolIo &io, Run &run);
int CmdMonthStatus(const Options &options, const ToolIo &io, Run &run);

// Makes the backup a command takes before it changes a data directory
// (adoption, repair); a refusal when it cannot be made.
std::optional<Failure> BackupBeforeChanging(const Options &options, const ToolIo &io,
                                            const QString &programDir, const QString &dataDir,
                                            kq::backup::Reason reason);
// Tells on stderr where a backup went, and why its second folder has no copy.
void SayBackedUp(const ToolIo &io, const QString &path, const QString &copyWarning);

// Shared by the commands.
// A month number 1 to 12, or the usage failure's exit code.
int ParseMonth(const QString &text, const ToolIo &io, int &month);
QDate Today(const Options &options, const ToolIo &io);
// The moment a change is made at: --today (with its time), else the clock.
QDateTime Moment(const Options &options, const ToolIo &io);
// The moment the reports count at: --today, else the clock, against the
// day's punch windows of `sys`.
kq::AsOf Now(const Options &options, const ToolIo &io, const kq::SysParamRecord &sys);
int Fail(const ToolIo &io, const Failure &failure);
int Fail(const ToolIo &io, int code, const QString &message);
void Write(const ToolIo &io, const QByteArray &bytes);
QString WeekdayName(int weekday);

// Writes a report in the chosen format: the table with its heading and
// footer, the table's rows as CSV, or the JSON document.
void Emit(const ToolIo &io, Format format, const Table &table, const QJsonObject &json,
          const QStringList &heading = {}, const QStringList &footer = {});

} // namespace kqctl
