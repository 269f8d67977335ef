#pragma once

#include "Output.h"

#include "core/ports/Clock.h"
#include "core/records/Result.h"
#include "core/records/SysParam.h"
#include "core/shell/Startup.h"
#include "core/staff/RegisterGuard.h"

#include <QDate>
#include <QIODevice>
#include <QString>
#include <QStringList>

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
    std::optional<QString> output; // a file instead of standard output
    bool all = false;
    bool dryRun = false;
    bool apply = false;   // repair writes only when asked
    bool shipped = false; // holidays import: the tables the program carries
    std::optional<QDate> today;
    std::optional<QString> password; // the demo's work password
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

// Takes the program's own lock on its directory (kq.lock), so that the tool
// never writes beside an open window; the lock of a crashed holder is taken
// over. The lock is held as long as `lock` lives.
std::optional<Failure> TakeProgramLock(kq::InstanceLock &lock);
// The data directory's own lock: another program directory may name the
// same data.
std::optional<Failure> TakeDataLock(kq::staff::DataLock &lock);

// Runs one command line (without the program's name) and gives the exit code.
int RunKqctl(const QStringList &arguments, const ToolIo &io);

// The commands; each writes its report to io.out.
int CmdDecode(const Options &options, const ToolIo &io);
int CmdMonth(const Options &options, const ToolIo &io);
int CmdSummary(const Options &options, const ToolIo &io);
int CmdStaffList(const Options &options, const ToolIo &io, bool exportAll);
int CmdCheck(const Options &options, const ToolIo &io);
int CmdStaffImport(const Options &options, const ToolIo &io);
int CmdStaffDelete(const Options &options, const ToolIo &io);
int CmdCompact(const Options &options, const ToolIo &io);
int CmdPunchImport(const Options &options, const ToolIo &io);
int CmdDemo(const Options &options, const ToolIo &io);
int CmdAdopt(const Options &options, const ToolIo &io);
int CmdHolidaysList(const Options &options, const ToolIo &io);
int CmdHolidaysImport(const Options &options, const ToolIo &io);
int CmdHolidaysAdd(const Options &options, const ToolIo &io);
int CmdHolidaysDelete(const Options &options, const ToolIo &io);

// Before a command writes attendance records: records carried over from the
// old program get their year stamps first.
std::optional<Failure> StampBeforeWriting(const Home &home, const QDate &today);
int CmdRepair(const Options &options, const ToolIo &io);

// Shared by the commands.
QDate Today(const Options &options, const ToolIo &io);
int Fail(const ToolIo &io, const Failure &failure);
int Fail(const ToolIo &io, int code, const QString &message);
void Write(const ToolIo &io, const QByteArray &bytes);
QString WeekdayName(int weekday);

// Writes a report in the chosen format: the table with its heading and
// footer, the table's rows as CSV, or the JSON document.
void Emit(const ToolIo &io, Format format, const Table &table, const QJsonObject &json,
          const QStringList &heading = {}, const QStringList &footer = {});

} // namespace kqctl
