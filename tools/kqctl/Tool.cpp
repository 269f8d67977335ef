/*
 * Runs one command line of the kqctl tool. It parses the arguments into Options, resolves the
 * command word (and, for a group, its subcommand) through the command table, and checks the
 * options and argument counts against that entry. It then hands the command a Run, whose access
 * level decides which locks OpenHome takes and in what order: the program lock first, then the
 * data directory's lock or the register. The helpers shared by the commands carry failures as
 * optional Failure values with an exit code; Fail prints them on stderr, and Emit and Write send
 * reports to the ToolIo output.
 */
#include "Tool.h"
#include "Commands.h"

#include "core/records/Attendance.h"
#include "core/records/FileId.h"
#include "core/records/RecordFile.h"
#include "core/records/RegularFile.h"
#include "core/records/Staff.h"
#include "core/shell/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kqctl {

namespace {
std::optional<Failure> Usage(const QString &message)
{
    return Failure{kExitUsage, message};
}

// Walks the arguments left to right. A word not starting with '-', a lone "-", and every word
// after "--" is positional. A value-taking option without '=' takes the next argument, even one
// starting with '-'. Each recognised option's name is appended to o.given for Accept to check
// later. For example, "--year 2024 x" sets the year through spec->set and leaves "x" positional.
std::optional<Failure> Parse(const QStringList &arguments, Options &o)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (optionsEnded || !a.startsWith(u'-') || a == QStringLiteral("-")) {
            o.positional.append(a);
            continue;
        }
        if (a == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = a;
        std::optional<QString> value;
        // Only a long option splits at its first '=': "--year=2024" gives the name "--year" and
        // the value "2024". A short option keeps its whole text as its name.
        if (const qsizetype eq = a.indexOf(u'='); eq > 0 && a.startsWith(QStringLiteral("--"))) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        const OptionSpec *spec = FindOption(name);
        if (spec && spec->flag) {
            if (value)
                return Usage(QStringLiteral("选项 %1 不带值").arg(name));
            // A flag option names a bool member of Options, which is set through the member
            // pointer.
            o.*(spec->flag) = true;
        } else if (spec) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return Usage(QStringLiteral("选项 %1 缺少值").arg(name));
                value = arguments[++i];
            }
            // The spec converts the text and may refuse it; that refusal ends the whole parse.
            if (auto failure = spec->set(o, *value))
                return failure;
        } else {
            // A negative number is a value, not an option.
            bool number = false;
            // "-5" parses as a number and stays positional. "-x" does not parse and is reported as
            // unknown. A negative number is never added to o.given.
            a.toLongLong(&number);
            if (!number)
                return Usage(QStringLiteral("未知选项：%1").arg(a));
            o.positional.append(a);
            continue;
        }
        // "-h" is recorded as "--help", so a command's list of allowed options only needs the long
        // name.
        o.given.append(name == QStringLiteral("-h") ? QStringLiteral("--help") : name);
    }
    return std::nullopt;
}

// An option marked common passes for every command; any other given option must appear in the
// command's own list. Counts are checked last: with maxArgs 1 and positionals "a b c", the message
// names the extras "b c".
std::optional<Failure> Accept(const Options &o, const Command &command)
{
    const QStringList &allowed = command.options;
    for (const QString &name : o.given) {
        const OptionSpec *spec = FindOption(name);
        if (!(spec && spec->common) && !allowed.contains(name))
            return Usage(QStringLiteral("命令 %1 不接受选项 %2").arg(command.name, name));
    }
    if (o.format == Format::Xlsx && !command.xlsx) {
        QStringList able;
        for (const Command &c : Commands()) {
            if (c.xlsx)
                able.append(c.name);
        }
        return Usage(QStringLiteral("命令 %1 不能输出 xlsx（可以的命令：%2）")
                         .arg(command.name, able.join(QStringLiteral("、"))));
    }
    if (o.positional.size() < command.minArgs)
        return Usage(QStringLiteral("命令 %1 缺少参数（kqctl --help 查看用法）").arg(command.name));
    if (o.positional.size() > command.maxArgs)
        return Usage(QStringLiteral("命令 %1 的参数过多：%2")
                         .arg(command.name, o.positional.mid(command.maxArgs).join(u' ')));
    return std::nullopt;
}

// The exit code of a writer's refusal, by its code: another writer's lock
// says "wait and try again", anything else (a damaged register, a lock
// that cannot be made) is an error.
Failure FailureOf(const kq::Status &refusal)
{
    const bool locked = refusal.code().as<kq::reg::LockError>() == kq::reg::LockError::HeldByAnother;
    return Failure{locked ? kExitLocked : kExitError, refusal.error()};
}

std::optional<Failure> TakeProgramLock(kq::InstanceLock &lock)
{
    // Failed falls through to the return below, which reports the lock's own problem text.
    switch (lock.Take()) {
    case kq::InstanceLock::Outcome::Taken:
        return std::nullopt;
    case kq::InstanceLock::Outcome::HeldByAnother:
        return Failure{kExitLocked,
                       QStringLiteral("%1：考勤程序正在使用该目录，请先关闭程序").arg(lock.Path())};
    case kq::InstanceLock::Outcome::Failed:
        break;
    }
    return Failure{kExitError, lock.Problem()};
}

} // namespace

void Write(const ToolIo &io, const QByteArray &bytes)
{
    if (io.out)
        io.out->write(bytes);
}

// Without an error device the code is still returned, so a caller's exit status is unchanged. The
// message is passed through ForTerminal only when stderr is a terminal.
int Fail(const ToolIo &io, const Failure &failure)
{
    if (!io.err)
        return failure.code;
    // A message may carry a text of the data (a staff number, a name).
    const QByteArray message = failure.message.toUtf8();
    io.err->write("kqctl: " + (io.errIsTerminal ? ForTerminal(message) : message) + '\n');
    return failure.code;
}

int Fail(const ToolIo &io, int code, const QString &message)
{
    return Fail(io, Failure{code, message});
}

// With neither --today nor a clock this gives a null QDate. Moment below falls back to the system
// time instead.
QDate Today(const Options &options, const ToolIo &io)
{
    if (options.today)
        return *options.today;
    return io.clock ? io.clock->Now().date() : QDate();
}

QDateTime Moment(const Options &options, const ToolIo &io)
{
    if (options.today)
        return QDateTime(*options.today, options.todayTime);
    return io.clock ? io.clock->Now() : QDateTime::currentDateTime();
}

// A schedule that fails to load only leaves the day's punch windows out. With neither --today nor
// a clock, the result is a default-constructed AsOf.
kq::AsOf Now(const Options &options, const ToolIo &io, const kq::SysParamRecord &sys)
{
    const kq::Result<kq::Schedule> schedule = kq::LoadSchedule(sys);
    const std::optional<kq::Schedule> day = schedule ? std::optional<kq::Schedule>(*schedule) : std::nullopt;
    if (options.today)
        return kq::AsOf::At(QDateTime(*options.today, options.todayTime), day);
    if (!io.clock)
        return {};
    return kq::AsOf::At(io.clock->Now(), day);
}

QString WeekdayName(int weekday)
{
    static const char16_t *const names[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                            u"星期四", u"星期五", u"星期六"};
    // Index 0 is Sunday. Anything outside 0 to 6, such as 7, gives an empty string.
    return weekday >= 0 && weekday < 7 ? QString::fromUtf16(names[weekday]) : QString();
}

void Emit(const ToolIo &io, Format format, const Table &table, const QJsonObject &json,
          const QStringList &heading, const QStringList &footer)
{
    switch (format) {
    case Format::Table:
        Write(io, RenderText(table, heading, footer));
        break;
    case Format::Csv:
        Write(io, RenderCsv(table));
        break;
    case Format::Json:
        Write(io, RenderJson(json));
        break;
    case Format::Xlsx:
        break; // written by the command itself
    }
}

// The checks run in order: the directory exists, the parameter file exists, it opens read-only,
// and it is not empty. programDir is made absolute first, so every later message and path uses the
// absolute form.
std::optional<Failure> OpenHome(const QString &programDir, Home &home)
{
    const QFileInfo dir(programDir);
    if (!dir.isDir())
        return Failure{kExitError, QStringLiteral("程序目录不存在：%1").arg(programDir)};
    home.programDir = dir.absoluteFilePath();
    const QString path = kq::SysParamPath(home.programDir);
    if (!QFileInfo::exists(path))
        return Failure{kExitError, QStringLiteral("%1：文件不存在，系统尚未定义").arg(path)};
    kq::RecordFile file(path, kq::kSysParamLength);
    if (kq::Status s = file.OpenReadOnly(); !s)
        return Failure{kExitError, s.error()};
    if (file.SizeInBytes() == 0)
        return Failure{kExitError, QStringLiteral("%1：文件为空，系统尚未定义").arg(path)};
    home.sys = kq::SysParamRecord::FromBytes(file.Read(1));
    home.dataDir = kq::DataDirOf(home.sys);
    if (!QFileInfo(home.dataDir).isDir())
        return Failure{kExitError,
                       QStringLiteral("数据目录不存在：%1（数据从原来的电脑带来时，用 kqctl adopt "
                                      "数据文件夹 接管）")
                           .arg(home.dataDir)};
    return std::nullopt;
}

std::optional<Failure> RequireCutoff(const Home &home)
{
    // A cutoff day of zero or less counts as undefined.
    if (home.sys.cutoffDay <= 0)
        return Failure{kExitError,
                       QStringLiteral("%1：考勤截止日未定义").arg(kq::SysParamPath(home.programDir))};
    return std::nullopt;
}

namespace {
// The same directory, however each name reaches it.
bool SameDirectory(const QString &a, const QString &b)
{
    // canonicalFilePath is empty for a name that does not exist, so a missing directory never
    // matches anything.
    const QString x = QFileInfo(a).canonicalFilePath();
    const QString y = QFileInfo(b).canonicalFilePath();
#ifdef Q_OS_WIN
    return !x.isEmpty() && x.compare(y, Qt::CaseInsensitive) == 0;
#else
    return !x.isEmpty() && x == y;
#endif
}

// A file directly in `dir` that is the file `id` (a hard link to it
// elsewhere included).
bool HoldsFile(const QString &dir, const kq::FileId &id)
{
    // Hidden and system files are listed as well, so no file in the directory escapes the identity
    // comparison. Subdirectories are not searched.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(files.cbegin(), files.cend(),
                       [&id](const QFileInfo &file) { return kq::IdOfPath(file.absoluteFilePath()) == id; });
}
} // namespace

// The link check comes before QFileInfo because exists and isFile follow a link to its target. The
// directory check applies even to a new name.
std::optional<Failure> CheckOutputFile(const QString &path, const Home &home)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto refused = [&shown](const QString &why) {
        return Failure{kExitError, QStringLiteral("--output %1 %2，没有写入").arg(shown, why)};
    };
    // The report replaces what the name holds: a link would be replaced by
    // a file (or write where it leads), a device node or a FIFO by a file
    // of the same name.
    if (kq::IsLink(path))
        return refused(QStringLiteral("是符号链接；只写入普通文件或新的文件名"));
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return refused(QStringLiteral("不是普通文件（是目录、设备或管道）；只写入普通文件或新的文件名"));
    if (SameDirectory(target.absolutePath(), home.dataDir))
        return refused(QStringLiteral("在数据目录中；报表请写到别处"));
    // An existing file is compared by identity with every file in both directories. This catches
    // the same file reached through another path or a hard link.
    if (target.exists()) {
        const kq::FileId id = kq::IdOfPath(target.absoluteFilePath());
        if (HoldsFile(home.dataDir, id) || HoldsFile(home.programDir, id))
            return refused(QStringLiteral("是程序目录或数据目录中已有的文件；报表请写到别处或用新的文件名"));
    }
    return std::nullopt;
}

std::optional<Failure> RequireRegisterFiles(const Home &home)
{
    // Only existence is checked here; whether the files are sound is left to the register when it
    // is opened.
    for (const QString &path :
         {kq::StaffFile::PathIn(home.dataDir), kq::AttendanceFile::PathIn(home.dataDir)}) {
        if (!QFileInfo::exists(path))
            return Failure{kExitError, QStringLiteral("%1：文件不存在").arg(path)};
    }
    return std::nullopt;
}

Run::Run(const Options &options, const ToolIo &io, Access access, QString command)
    : m_options(options), m_io(io), m_access(access), m_command(std::move(command))
{}

// Reads and Data runs take no program lock. The assertion allows one program lock per run; the
// lock object stays in the Run, so it is held until the run ends.
std::optional<Failure> Run::LockProgramDir(const QString &programDir)
{
    if (m_access == Access::Reads || m_access == Access::Data)
        return std::nullopt;
    Q_ASSERT(!m_programLock);
    m_programLock.emplace(programDir);
    return TakeProgramLock(*m_programLock);
}

// Every access except Reads holds the data directory. Register::Hold is given this command's
// journal identity, and a refusal is sorted into a locked or error exit by FailureOf.
std::optional<Failure> Run::LockDataDir(const QString &dataDir)
{
    if (m_access == Access::Reads)
        return std::nullopt;
    Q_ASSERT(!m_register);
    kq::Result<std::unique_ptr<kq::reg::Register>> held =
        kq::reg::Register::Hold(dataDir, kq::journal::ThisProcess(m_command));
    if (!held)
        return FailureOf(kq::Status::failure(held.code(), held.error()));
    m_register = std::move(*held);
    return std::nullopt;
}

// Writes and Data runs end at LockDataDir. The register kinds instead check that both register
// files exist and then open the register for writing, which holds it in place of LockDataDir.
// RegisterAsIs passes 0 where the cutoff day goes, keeping the records as they are.
std::optional<Failure> Run::OpenHome(Home &home)
{
    if (auto failure = kqctl::OpenHome(m_options.home, home))
        return failure;
    if (auto failure = LockProgramDir(home.programDir))
        return failure;
    if (m_access != Access::Register && m_access != Access::RegisterAsIs)
        return LockDataDir(home.dataDir);
    if (auto failure = RequireRegisterFiles(home))
        return failure;
    // A register writer goes through the register's door: nothing is
    // written onto a damaged register, and the old program's records get
    // their years first (except for a command that takes them as they are).
    kq::Result<std::unique_ptr<kq::reg::Register>> opened = kq::reg::Register::OpenForWriting(
        home.dataDir, {Today(m_options, m_io),
                       m_access == Access::RegisterAsIs ? 0 : home.sys.cutoffDay,
                       nullptr,
                       {},
                       kq::journal::ThisProcess(m_command)});
    if (!opened)
        return FailureOf(kq::Status::failure(opened.code(), opened.error()));
    m_register = std::move(*opened);
    return std::nullopt;
}

// Help goes to stdout with exit 0, while a line with no command word prints the help on stderr
// with the usage exit. The default program directory is chosen only when --home was not given,
// since Parse may already have set it.
int RunKqctl(const QStringList &arguments, const ToolIo &io)
{
    // Hidden: what the package installs as the shell's completion.
    if (arguments == QStringList{QStringLiteral("--completion"), QStringLiteral("bash")}) {
        Write(io, BashCompletion().toUtf8());
        return kExitOk;
    }
    Options o;
    if (auto failure = Parse(arguments, o))
        return Fail(io, *failure);
    if (o.help || o.positional.isEmpty()) {
        if (o.help) {
            Write(io, HelpText().toUtf8());
            return kExitOk;
        }
        if (io.err)
            io.err->write(HelpText().toUtf8());
        return kExitUsage;
    }
    if (!o.given.contains(QStringLiteral("--home"))) {
        // With no QCoreApplication instance the executable directory is passed as empty.
        const QString executableDir =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        o.home = kq::ChooseProgramDir(kq::CurrentProgramDirInputs(QString(), executableDir)).path;
    }
    const QString word = o.positional.takeFirst();
    const Command *command = nullptr;
    if (IsGroup(word)) {
        // A group may have a command of the word alone ("backup" beside
        // "backup list").
        const QString sub = o.positional.isEmpty() ? QString() : o.positional.first();
        // "backup list" finds the pair and drops "list" from the positionals. If no pair matches,
        // the word alone is tried and the second word stays a positional argument.
        command = FindCommand(word, sub);
        if (command && !sub.isEmpty())
            o.positional.removeFirst();
        else
            command = FindCommand(word, QString());
        if (!command)
            return Fail(io, kExitUsage,
                        QStringLiteral("未知的 %1 子命令“%2”（可用 %3）")
                            .arg(word, sub, SubcommandsOf(word).join(QStringLiteral("、"))));
    } else {
        command = FindCommand(word, QString());
        if (!command)
            return Fail(io, kExitUsage, QStringLiteral("未知命令“%1”（kqctl --help 查看用法）").arg(word));
    }
    if (auto failure = Accept(o, *command))
        return Fail(io, *failure);
    // An explicit --format wins over the command's own default.
    if (!o.formatGiven)
        o.format = command->defaultFormat;
    // A name may bring escape sequences along: a terminal is shown them, it
    // does not act on them.
    ToolIo shownIo = io;
    // The wrapper lives in this scope, so it outlives the command run, which writes through
    // shownIo.out.
    std::optional<TerminalOutput> terminal;
    if (io.outIsTerminal && io.out) {
        terminal.emplace(*io.out);
        shownIo.out = &*terminal;
    }
    // A dry run writes nothing, so it locks nothing either.
    Run run(o, shownIo, o.dryRun ? Access::Reads : command->access, command->name);
    return command->run(o, shownIo, run);
}

} // namespace kqctl
