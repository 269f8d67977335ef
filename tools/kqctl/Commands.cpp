/*
 * Holds the tool's table of commands and options, and derives from it command lookup, the help
 * text and a bash completion script. Each Command has a space-separated name (a word and an
 * optional subcommand), synopses for the help, argument counts, an access level, the options it
 * accepts and the function that runs it. A few Run wrappers check format and option rules before
 * calling their Cmd function. Options are either common (listed in the help and completed
 * everywhere), a command's own option with a setter that checks and stores its value, or a flag
 * that sets a bool member of Options. Both tables are built once on first use, so the pointers
 * that FindCommand and FindOption return stay valid.
 */
#include "Commands.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <map>

namespace kqctl {

namespace {

// These wrappers give Cmd functions that take no Run the table's function type; the unnamed Run is
// not used.
int RunDecode(const Options &o, const ToolIo &io, Run &)
{
    return CmdDecode(o, io);
}
int RunMonth(const Options &o, const ToolIo &io, Run &)
{
    return CmdMonth(o, io);
}
int RunSummary(const Options &o, const ToolIo &io, Run &)
{
    // An xlsx workbook has to go to a file, so a missing --output is a usage error before the home
    // is opened.
    if (o.format == Format::Xlsx && !o.output)
        return Fail(io, kExitUsage, QStringLiteral("xlsx 格式需要 --output FILE"));
    return CmdSummary(o, io);
}
int RunDetail(const Options &o, const ToolIo &io, Run &)
{
    if (o.format == Format::Xlsx && !o.output)
        return Fail(io, kExitUsage, QStringLiteral("xlsx 格式需要 --output FILE"));
    return CmdDetail(o, io);
}
int RunStaffList(const Options &o, const ToolIo &io, Run &)
{
    // List and export share CmdStaffList; only its last argument tells them apart.
    return CmdStaffList(o, io, false);
}
int RunStaffExport(const Options &o, const ToolIo &io, Run &)
{
    if (o.format == Format::Xlsx && !o.output)
        return Fail(io, kExitUsage, QStringLiteral("xlsx 格式需要 --output FILE"));
    return CmdStaffList(o, io, true);
}
int RunCheck(const Options &o, const ToolIo &io, Run &)
{
    return CmdCheck(o, io);
}
int RunJournalList(const Options &o, const ToolIo &io, Run &)
{
    // Journal list has no xlsx output, so that format is refused as a usage error here.
    if (o.format == Format::Xlsx)
        return Fail(io, kExitUsage, QStringLiteral("journal list 没有 xlsx 格式"));
    return CmdJournalList(o, io);
}
int RunJournalVerify(const Options &o, const ToolIo &io, Run &)
{
    return CmdJournalVerify(o, io);
}
int RunHolidaysList(const Options &o, const ToolIo &io, Run &)
{
    return CmdHolidaysList(o, io);
}
int RunDemo(const Options &o, const ToolIo &io, Run &run)
{
    // Only an explicit --home among the given options counts; a home that comes from the
    // environment or the default does not.
    if (!o.given.contains(QStringLiteral("--home")))
        return Fail(io, kExitUsage, QStringLiteral("命令 demo 需要 --home DIR（示范单位所在的目录）"));
    return CmdDemo(o, io, run);
}

// As many staff numbers as a command line holds.
constexpr qsizetype kAny = 100000;

std::vector<Command> MakeCommands()
{
    std::vector<Command> c;
    // The returned pointer points into the vector and is invalidated by the next push_back, so
    // each caller sets its extra fields before the next add.
    const auto add = [&c](const QString &name, std::vector<Synopsis> synopses, qsizetype minArgs,
                          qsizetype maxArgs, Access access, CommandFn run,
                          ArgumentKind kind = ArgumentKind::None) {
        Command command;
        command.name = name;
        command.synopses = std::move(synopses);
        command.minArgs = minArgs;
        command.maxArgs = maxArgs;
        command.access = access;
        command.run = run;
        command.argumentKind = kind;
        c.push_back(std::move(command));
        return &c.back();
    };
    add(QStringLiteral("decode"),
        {{QStringLiteral("WORD"), QStringLiteral("状态字的标志、空缺次数和状态文字")}}, 1, 1, Access::Reads,
        RunDecode);
    // The options list is what CommandCase offers in completion for this command.
    add(QStringLiteral("month"),
        {{QStringLiteral("STAFFNO MONTH [--year Y]"), QStringLiteral("一名职工的考勤月")}}, 2, 2,
        Access::Reads, RunMonth)
        ->options = {QStringLiteral("--year")};
    // With "month" alone also in the table, "month" becomes a group whose word alone is itself a
    // command, as "backup" is.
    add(QStringLiteral("month status"),
        {{QStringLiteral("[--year Y]"), QStringLiteral("各考勤月是否已月结")}}, 0, 0, Access::Reads,
        CmdMonthStatus)
        ->options = {QStringLiteral("--year")};
    add(QStringLiteral("month close"),
        {{QStringLiteral("MONTH [--year Y] [--yes]"),
          QStringLiteral("月结：这个月签字后不再更改（这个月的最后一天过后才行；\n"
                         "有未说明的空缺或缺勤时先列出，--yes 才继续；先做备份）")}},
        1, 1, Access::Register, CmdMonthClose)
        ->options = {QStringLiteral("--year"), QStringLiteral("--yes")};
    add(QStringLiteral("month reopen"),
        {{QStringLiteral("MONTH [--year Y] --reason TEXT"),
          QStringLiteral("重新打开一个已月结的月份（记下原因）")}},
        1, 1, Access::Register, CmdMonthReopen)
        ->options = {QStringLiteral("--year"), QStringLiteral("--reason")};
    {
        // This c shadows the vector c of the lambda; the block keeps it from outliving the next
        // add.
        Command *c = add(QStringLiteral("summary"),
                         {{QStringLiteral("MONTH [--department NAME] [--year Y] [--output FILE]"),
                           QStringLiteral("部门月汇总（不指定部门时为全部部门；\n"
                                          "--format xlsx 写 Excel 工作簿，每个部门一张表，\n"
                                          "需要 --output）")}},
                         1, 1, Access::Reads, RunSummary);
        c->xlsx = true;
        c->options = {QStringLiteral("--department"), QStringLiteral("--year"), QStringLiteral("--output")};
    }
    {
        Command *c = add(QStringLiteral("detail"),
                         {{QStringLiteral("MONTH [--department NAME] [--year Y] [--output FILE]"),
                           QStringLiteral("部门考勤明细表：每人一行，每天一格标记（不指定部门时\n"
                                          "为全部部门；--format xlsx 写 Excel 工作簿，每个部门\n"
                                          "一张表，需要 --output）")}},
                         1, 1, Access::Reads, RunDetail);
        c->xlsx = true;
        c->options = {QStringLiteral("--department"), QStringLiteral("--year"), QStringLiteral("--output")};
    }
    add(QStringLiteral("staff list"),
        {{QStringLiteral("[--all]"), QStringLiteral("职工名册（--all 含已删除的记录）")}}, 0, 0,
        Access::Reads, RunStaffList)
        ->options = {QStringLiteral("--all")};
    {
        Command *c = add(QStringLiteral("staff export"),
                         {{QStringLiteral("[--all] [--output FILE]"),
                           QStringLiteral("导出职工名册（默认 CSV；--format xlsx 写 Excel 工作簿，\n"
                                          "每个单元格都是文字，需要 --output）")}},
                         0, 0, Access::Reads, RunStaffExport);
        // Export defaults to CSV, where the other commands use the Options default.
        c->defaultFormat = Format::Csv;
        c->xlsx = true;
        c->options = {QStringLiteral("--all"), QStringLiteral("--output")};
    }
    add(QStringLiteral("staff import"),
        {{QStringLiteral("FILE.csv|FILE.xlsx [--dry-run]"),
          QStringLiteral("按职工记录窗口的新增规则导入职工（CSV，或 xlsx 工作簿的\n"
                         "第一张工作表；--dry-run 只检查，不写入）")}},
        1, 1, Access::Register, CmdStaffImport, ArgumentKind::SheetFile)
        ->options = {QStringLiteral("--dry-run")};
    add(QStringLiteral("staff delete"),
        {{QStringLiteral("STAFFNO..."), QStringLiteral("给职工加删除标记（压缩后才去掉）")}}, 1, kAny,
        Access::Register, CmdStaffDelete);
    add(QStringLiteral("compact"), {{QString(), QStringLiteral("压缩职工文件和考勤文件，去掉已删除的职工")}},
        0, 0, Access::RegisterAsIs, CmdCompact);
    add(QStringLiteral("punch import"),
        {{QStringLiteral("FILE.csv [--dry-run]"), QStringLiteral("导入打卡（每行：职工工号,日期,时间；\n"
                                                                 "--dry-run 只检查，不写入）")}},
        1, 1, Access::Register, CmdPunchImport, ArgumentKind::CsvFile)
        ->options = {QStringLiteral("--dry-run")};
    add(QStringLiteral("check"), {{QString(), QStringLiteral("检查数据目录的完整性")}}, 0, 0, Access::Reads,
        RunCheck);
    // A repair that only lists reads the files as the repair would find
    // them: no other writer may be half way through.
    add(QStringLiteral("repair"),
        {{QStringLiteral("[--apply]"),
          QStringLiteral("修复职工名册结构中能安全修复的问题\n"
                         "（默认只列出要做的修复；--apply 才写入，先保留副本）")}},
        0, 0, Access::Writes, CmdRepair)
        ->options = {QStringLiteral("--apply")};
    add(QStringLiteral("journal list"),
        {{QStringLiteral("[--staff STAFFNO] [--month M [--year Y]] [--since T]"),
          QStringLiteral("更改日志：谁在何时改了什么（--staff 一名职工，--month 一个考勤月，\n"
                         "--since 某一时刻以来，T 为 年-月-日 或 年-月-日T时:分）")}},
        0, 0, Access::Reads, RunJournalList)
        ->options = {QStringLiteral("--staff"), QStringLiteral("--month"), QStringLiteral("--year"),
                     QStringLiteral("--since")};
    add(QStringLiteral("journal verify"),
        {{QString(), QStringLiteral("检查更改日志：校验链、序号和每一行能否读出")}}, 0, 0, Access::Reads,
        RunJournalVerify);
    add(QStringLiteral("backup"),
        {{QStringLiteral("[--output FILE]"),
          QStringLiteral("备份数据目录（zip 文件，读回检查后才算完成；默认放在程序目录的\n"
                         "backup 文件夹并复制到 kq.ini 的 BackupFolder）")}},
        0, 0, Access::Data, CmdBackup)
        ->options = {QStringLiteral("--output")};
    add(QStringLiteral("backup list"), {{QString(), QStringLiteral("列出备份（最新的在前）")}}, 0, 0,
        Access::Reads, CmdBackupList);
    add(QStringLiteral("backup verify"),
        {{QStringLiteral("FILE"), QStringLiteral("检查一个备份：清单、每个文件的校验和、职工名册结构")}}, 1,
        1, Access::Reads, CmdBackupVerify, ArgumentKind::File);
    add(QStringLiteral("restore"),
        {{QStringLiteral("FILE [--dry-run]"),
          QStringLiteral("从备份恢复：先检查备份并备份现有数据，再放回文件，\n"
                         "按更改日志补上备份之后的打卡和备注（--dry-run 只说明要做什么）")}},
        1, 1, Access::Writes, CmdRestore, ArgumentKind::File)
        ->options = {QStringLiteral("--dry-run")};
    add(QStringLiteral("holidays list"),
        {{QStringLiteral("[--year Y]"), QStringLiteral("节假日与调休（数据目录中的 KQ_JJR.TXT）")}}, 0, 0,
        Access::Reads, RunHolidaysList)
        ->options = {QStringLiteral("--year")};
    // Zero or one argument covers both ways of calling it: a FILE, or --shipped with none; each
    // synopsis gets its own help line.
    add(QStringLiteral("holidays import"),
        {{QStringLiteral("FILE [--year Y]"), QStringLiteral("从节假日文件导入（同一日期以导入的为准）")},
         {QStringLiteral("--shipped [--year Y]"), QStringLiteral("导入程序自带的国务院节假日安排")}},
        0, 1, Access::Writes, CmdHolidaysImport, ArgumentKind::File)
        ->options = {QStringLiteral("--year"), QStringLiteral("--shipped")};
    add(QStringLiteral("holidays add"),
        {{QStringLiteral("DATE off|work [NAME]"),
          QStringLiteral("加入或修改一个日期（off 休息，work 调休上班）")}},
        2, 100, Access::Writes, CmdHolidaysAdd);
    add(QStringLiteral("holidays delete"), {{QStringLiteral("DATE"), QStringLiteral("删除一个日期")}}, 1, 1,
        Access::Writes, CmdHolidaysDelete);
    add(QStringLiteral("demo"),
        {{QStringLiteral("--home DIR [--password PW]"),
          QStringLiteral("在 DIR 建立一个示范单位（含两个考勤月的打卡；工作码默认 1234）")}},
        0, 0, Access::Writes, RunDemo)
        ->options = {QStringLiteral("--password")};
    add(QStringLiteral("adopt"),
        {{QStringLiteral("FOLDER [--dry-run]"),
          QStringLiteral("接管原有程序的数据文件夹：SYS_KQ.DAT 指向它，\n"
                         "文件名改为通常的大小写，考勤记录标上年份")}},
        1, 1, Access::Writes, CmdAdopt, ArgumentKind::Directory)
        ->options = {QStringLiteral("--dry-run")};
    return c;
}

// Every setter reports a bad value through this helper, with the usage exit code.
std::optional<Failure> Usage(const QString &message)
{
    return Failure{kExitUsage, message};
}

// How the options with a value read it into Options.
std::optional<Failure> SetHome(Options &o, const QString &value)
{
    // An empty value, as from --home "", is refused instead of being stored as the home.
    if (value.isEmpty())
        return Usage(QStringLiteral("--home 需要一个目录"));
    o.home = value;
    return std::nullopt;
}

std::optional<Failure> SetFormat(Options &o, const QString &value)
{
    // "text" is the aligned table under the name some reports' users give it.
    static const std::map<QString, Format> formats = {{QStringLiteral("table"), Format::Table},
                                                      {QStringLiteral("text"), Format::Table},
                                                      {QStringLiteral("csv"), Format::Csv},
                                                      {QStringLiteral("json"), Format::Json},
                                                      {QStringLiteral("xlsx"), Format::Xlsx}};
    // Lookup is exact and case sensitive, so "CSV" is an unknown format.
    const auto it = formats.find(value);
    if (it == formats.end())
        return Usage(QStringLiteral("未知的输出格式“%1”（可用 table、csv、json、xlsx）").arg(value));
    o.format = it->second;
    // Records that the format came from the command line, apart from any default left in o.format.
    o.formatGiven = true;
    return std::nullopt;
}

std::optional<Failure> SetYear(Options &o, const QString &value)
{
    bool ok = false;
    const int year = value.toInt(&ok);
    // toInt fails on anything that is not a whole number, so "2024x" is refused like a year out of
    // 1900..9999.
    if (!ok || year < 1900 || year > 9999)
        return Usage(QStringLiteral("年份无效：“%1”").arg(value));
    o.year = year;
    return std::nullopt;
}

std::optional<Failure> SetDepartment(Options &o, const QString &value)
{
    o.department = value;
    return std::nullopt;
}

std::optional<Failure> SetOutput(Options &o, const QString &value)
{
    if (value.isEmpty())
        return Usage(QStringLiteral("--output 需要一个文件名"));
    o.output = value;
    return std::nullopt;
}

std::optional<Failure> SetStaff(Options &o, const QString &value)
{
    // The check trims, but the value is stored as typed.
    if (value.trimmed().isEmpty())
        return Usage(QStringLiteral("--staff 需要一个职工工号"));
    o.staff = value;
    return std::nullopt;
}

std::optional<Failure> SetMonth(Options &o, const QString &value)
{
    bool ok = false;
    const int month = value.toInt(&ok);
    // toInt also refuses "3.5"; 0 and 13 fail the range check.
    if (!ok || month < 1 || month > 12)
        return Usage(QStringLiteral("月份无效：“%1”（应为 1 到 12）").arg(value));
    o.month = month;
    return std::nullopt;
}

std::optional<Failure> SetSince(Options &o, const QString &value)
{
    const QString text = value.trimmed();
    // A full ISO date and time is tried first; the looser pattern below also accepts one-digit
    // months and days and means the start of that day.
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
        if (date.isValid())
            at = date.startOfDay();
    }
    if (!at.isValid())
        return Usage(QStringLiteral("时刻无效：“%1”（应为 年-月-日 或 年-月-日T时:分）").arg(value));
    o.since = at;
    return std::nullopt;
}

std::optional<Failure> SetPassword(Options &o, const QString &value)
{
    o.password = value;
    return std::nullopt;
}

std::optional<Failure> SetReason(Options &o, const QString &value)
{
    if (value.trimmed().isEmpty())
        return Usage(QStringLiteral("--reason 需要说明原因的文字"));
    o.reason = value;
    return std::nullopt;
}

// A date, or a date and a time of day joined by "T" or a blank.
std::optional<Failure> SetToday(Options &o, const QString &value)
{
    // Splitting on "T" or a blank gives the date and at most one time part; a third part, as in a
    // date, a time and another word, is refused below.
    const QStringList parts = value.trimmed().split(QRegularExpression(QStringLiteral("[T ]")));
    const QDate date = QDate::fromString(parts.value(0), QStringLiteral("yyyy-M-d"));
    QTime time(0, 0);
    if (parts.size() == 2) {
        // Seconds are optional: "H:mm:ss" is tried first, then "H:mm", so "8:05" is accepted as
        // five past eight.
        time = QTime::fromString(parts[1], QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(parts[1], QStringLiteral("H:mm"));
    }
    // A date alone keeps the time at midnight; a trailing "T" leaves an empty time part, which is
    // invalid and refused.
    if (!date.isValid() || parts.size() > 2 || !time.isValid())
        return Usage(QStringLiteral("日期无效：“%1”（应为 年-月-日，或 年-月-日T时:分）").arg(value));
    o.today = date;
    o.todayTime = time;
    return std::nullopt;
}

std::vector<OptionSpec> MakeOptions()
{
    using Setter = std::optional<Failure> (*)(Options &, const QString &);
    // OptionSpec fields in order: name, value placeholder, value kind, fixed value words, help
    // label, help text, common, flag member and setter.
    const auto common = [](const QString &name, const QString &value, ArgumentKind kind, QStringList words,
                           const QString &shown, const QString &text, Setter set) {
        return OptionSpec{name, value, kind, std::move(words), shown, text, true, nullptr, set};
    };
    // A command's own option is left out of the help's option list and out of the common
    // completion list.
    const auto own = [](const QString &name, const QString &value, Setter set,
                        ArgumentKind kind = ArgumentKind::None) {
        return OptionSpec{name, value, kind, {}, {}, {}, false, nullptr, set};
    };
    // A flag takes no value: it has a member to set and no setter, and its empty placeholder
    // leaves it out of the valued options in completion.
    const auto flag = [](const QString &name, bool Options::*member) {
        return OptionSpec{name, QString(), ArgumentKind::None, {}, {}, {}, false, member, nullptr};
    };
    // Help is common, so it is listed in the help text, but it is also a flag, which common cannot
    // set, so the member is set afterwards.
    OptionSpec help = common(QStringLiteral("--help"), QString(), ArgumentKind::None, {},
                             QStringLiteral("-h, --help"), QStringLiteral("显示本说明"), nullptr);
    help.flag = &Options::help;
    // The order here is the order of the help's option list and of the completion lists.
    return {
        common(QStringLiteral("--home"), QStringLiteral("DIR"), ArgumentKind::Directory, {},
               QStringLiteral("--home DIR"),
               QStringLiteral("程序目录（存放 SYS_KQ.DAT）；未给出时取环境变量 KQ_HOME，\n"
                              "再取 ~/.local/share/kq（程序旁有 portable 文件时为程序所在目录）"),
               SetHome),
        common(
            QStringLiteral("--format"), QStringLiteral("FORMAT"), ArgumentKind::None,
            {QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("xlsx")},
            QStringLiteral("--format table|csv|json"),
            QStringLiteral(
                "输出格式，默认 table（xlsx 只用于 summary、detail 和\nstaff export，需要 --output）"),
            SetFormat),
        common(QStringLiteral("--today"), QStringLiteral("YYYY-MM-DD"), ArgumentKind::None, {},
               QStringLiteral("--today YYYY-MM-DD[THH:MM]"),
               QStringLiteral("以该日期（和时刻）为现在（用于可重现的报表）；只给日期时为当天零点，\n"
                              "当天最后一个打卡时段结束前，当天不计入统计"),
               SetToday),
        help,
        own(QStringLiteral("--year"), QStringLiteral("Y"), SetYear),
        own(QStringLiteral("--department"), QStringLiteral("NAME"), SetDepartment),
        own(QStringLiteral("--output"), QStringLiteral("FILE"), SetOutput, ArgumentKind::File),
        own(QStringLiteral("--password"), QStringLiteral("PW"), SetPassword),
        own(QStringLiteral("--staff"), QStringLiteral("STAFFNO"), SetStaff),
        own(QStringLiteral("--month"), QStringLiteral("M"), SetMonth),
        own(QStringLiteral("--since"), QStringLiteral("T"), SetSince),
        own(QStringLiteral("--reason"), QStringLiteral("TEXT"), SetReason),
        flag(QStringLiteral("--all"), &Options::all),
        flag(QStringLiteral("--dry-run"), &Options::dryRun),
        flag(QStringLiteral("--apply"), &Options::apply),
        flag(QStringLiteral("--shipped"), &Options::shipped),
        flag(QStringLiteral("--yes"), &Options::yes),
    };
}

// The help's columns: where the commands' and the options' texts start.
constexpr qsizetype kCommandColumn = 37;
// Column widths are counted in characters after the two-space lead.
constexpr qsizetype kOptionColumn = 27;

// "  NAME    text": the text at its column, on the next line when the name
// is too long; further lines of the text under the first.
QString HelpLines(const QString &name, const QString &text, qsizetype column)
{
    // Text and continuation lines both start at column + 2. For example, "--home DIR" at column 27
    // gets 17 spaces after "  --home DIR", so its text starts at 29. A name of 27 or more
    // characters puts its text on the next line.
    const QString indent = QString(column + 2, u' ');
    const QString nextLine = QStringLiteral("\n") + indent;
    QString out = QStringLiteral("  ") + name;
    if (name.size() + 1 > column)
        out += nextLine;
    else
        out += QString(column - name.size(), u' ');
    // Each newline in a help text becomes a break plus the indent, so multi-line texts stay in
    // their column.
    out += text.split(u'\n').join(nextLine);
    out += u'\n';
    return out;
}

QString BashWords(const QStringList &words)
{
    // The words go in one double-quoted string, the single argument compgen -W takes.
    return QStringLiteral("\"%1\"").arg(words.join(u' '));
}

// How bash completes a value or an argument of that kind.
QString CompleteArguments(ArgumentKind kind)
{
    switch (kind) {
    case ArgumentKind::None:
        return {};
    case ArgumentKind::CsvFile:
        // Directories are offered beside the matching files so the user can walk into them; -X
        // '!*.csv' drops names that do not end in .csv.
        return QStringLiteral("COMPREPLY=($(compgen -f -X '!*.csv' -- \"$cur\") $(compgen -d -- \"$cur\"))");
    case ArgumentKind::SheetFile:
        return QStringLiteral("COMPREPLY=($(compgen -f -X '!*.csv' -- \"$cur\") $(compgen -f -X '!*.xlsx' -- "
                              "\"$cur\") $(compgen -d -- \"$cur\"))");
    case ArgumentKind::File:
        return QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\"))");
    case ArgumentKind::Directory:
        return QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\"))");
    }
    // Reached only by a value outside the named kinds, which completes to nothing.
    return {};
}

// The word naming a kind of argument inside the script.
QString KindWord(ArgumentKind kind)
{
    // These words are the values the script stores in $arguments; the kinds case in the script
    // matches on the same words.
    switch (kind) {
    case ArgumentKind::None:
        return {};
    case ArgumentKind::CsvFile:
        return QStringLiteral("csv");
    case ArgumentKind::SheetFile:
        return QStringLiteral("sheet");
    case ArgumentKind::File:
        return QStringLiteral("file");
    case ArgumentKind::Directory:
        return QStringLiteral("directory");
    }
    return {};
}

// The bash lines of one command once its words are known: its own options
// added to "options", what its arguments are in "arguments".
QString CommandCase(const Command &command, const QString &indent)
{
    // The result is empty for a command with no options and no argument kind; callers then write
    // no case for it.
    QString body;
    const QStringList &own = command.options;
    if (!own.isEmpty())
        body += indent + QStringLiteral("options+=\" ") + own.join(u' ') + QStringLiteral("\"\n");
    if (command.argumentKind != ArgumentKind::None)
        body += indent + QStringLiteral("arguments=") + KindWord(command.argumentKind) + u'\n';
    return body;
}

} // namespace

QString Command::Word() const
{
    // For "month close", Word is "month" and Sub is "close"; a one-word name has an empty Sub.
    return name.section(u' ', 0, 0);
}

QString Command::Sub() const
{
    return name.section(u' ', 1);
}

const std::vector<Command> &Commands()
{
    // Built once on first call; the vector is never changed afterwards, so element pointers handed
    // out later stay valid.
    static const std::vector<Command> commands = MakeCommands();
    return commands;
}

const std::vector<OptionSpec> &OptionSpecs()
{
    static const std::vector<OptionSpec> options = MakeOptions();
    return options;
}

const OptionSpec *FindOption(const QString &name)
{
    // "-h" is the only short name and is mapped to "--help" before the search.
    const QString full = name == QStringLiteral("-h") ? QStringLiteral("--help") : name;
    for (const OptionSpec &o : OptionSpecs()) {
        if (o.name == full)
            return &o;
    }
    return nullptr;
}

const Command *FindCommand(const QString &word, const QString &sub)
{
    for (const Command &c : Commands()) {
        // An empty sub finds the command of the word alone, such as "backup" beside "backup list".
        if (c.Word() == word && c.Sub() == sub)
            return &c;
    }
    return nullptr;
}

// A word is a group if any command has it with a subcommand, even when the word alone is also a
// command.
bool IsGroup(const QString &word)
{
    for (const Command &c : Commands()) {
        if (c.Word() == word && !c.Sub().isEmpty())
            return true;
    }
    return false;
}

QStringList SubcommandsOf(const QString &word)
{
    QStringList subs;
    for (const Command &c : Commands()) {
        if (c.Word() == word && !c.Sub().isEmpty())
            subs.append(c.Sub());
    }
    return subs;
}

QString HelpText()
{
    // Commands appear in table order, with one line for each synopsis, so "holidays import" gets
    // two.
    QString help = QStringLiteral("用法: kqctl 命令 [参数] [选项]\n\n命令:\n");
    for (const Command &c : Commands()) {
        for (const Synopsis &s : c.synopses)
            help += HelpLines(s.arguments.isEmpty() ? c.name : c.name + u' ' + s.arguments, s.text,
                              kCommandColumn);
    }
    help += QStringLiteral("\n选项:\n");
    for (const OptionSpec &o : OptionSpecs()) {
        // Only common options are listed; a command's own options appear only in its synopsis.
        if (o.common)
            help += HelpLines(o.shown, o.text, kOptionColumn);
    }
    return help;
}

QString BashCompletion()
{
    QStringList words;
    QStringList common;
    QStringList valued;
    QStringList silent;
    QString values;
    for (const Command &c : Commands()) {
        // Each distinct first word is kept once, in the order of the table.
        if (!words.contains(c.Word()))
            words.append(c.Word());
    }
    for (const OptionSpec &o : OptionSpecs()) {
        if (o.common)
            common.append(o.name);
        if (o.value.isEmpty())
            continue;
        valued.append(o.name);
        // A valued option completes its value from fixed words, from its kind, or (silent) not at
        // all; silent still returns, so its value is not completed as a command.
        if (!o.words.isEmpty())
            values += QStringLiteral("    %1) COMPREPLY=($(compgen -W %2 -- \"$cur\")); return ;;\n")
                          .arg(o.name, BashWords(o.words));
        else if (o.valueKind != ArgumentKind::None)
            values += QStringLiteral("    %1) %2; return ;;\n").arg(o.name, CompleteArguments(o.valueKind));
        else
            silent.append(o.name);
    }
    // All silent options share one case pattern, as in "--year | --department".
    if (!silent.isEmpty())
        values += QStringLiteral("    %1) return ;;\n").arg(silent.join(QStringLiteral(" | ")));

    QString kinds;
    // One branch for each kind of argument; the kinds case in the script matches on the KindWord
    // values.
    for (const ArgumentKind kind :
         {ArgumentKind::CsvFile, ArgumentKind::SheetFile, ArgumentKind::File, ArgumentKind::Directory})
        kinds += QStringLiteral("    %1) %2 ;;\n").arg(KindWord(kind), CompleteArguments(kind));

    QString cases;
    for (const QString &word : words) {
        if (!IsGroup(word)) {
            // A word that is not a group has only its lone command, so FindCommand finds it.
            const QString body = CommandCase(*FindCommand(word, QString()), QStringLiteral("      "));
            if (!body.isEmpty())
                cases += QStringLiteral("    %1)\n%2      ;;\n").arg(word, body);
            continue;
        }
        cases += QStringLiteral("    %1)\n").arg(word);
        {
            // A command of the word alone ("backup" beside "backup list")
            // takes its options where a subcommand would stand.
            const Command *alone = FindCommand(word, QString());
            // With a lone command, a word starting with "-" skips the subcommand list so that
            // command's options can be completed.
            if (alone)
                cases += QStringLiteral("      if [ -z \"$sub\" ] && [[ \"$cur\" != -* ]]; then\n");
            else
                cases += QStringLiteral("      if [ -z \"$sub\" ]; then\n");
            cases += QStringLiteral("        COMPREPLY=($(compgen -W %1 -- \"$cur\"))\n"
                                    "        return\n"
                                    "      fi\n")
                         .arg(BashWords(SubcommandsOf(word)));
            // Options and argument kind of the lone command apply only while no subcommand has
            // been typed.
            if (alone)
                cases += QStringLiteral("      if [ -z \"$sub\" ]; then\n%1      fi\n")
                             .arg(CommandCase(*alone, QStringLiteral("        ")));
            cases += QStringLiteral("      case \"$sub\" in\n");
            for (const Command &c : Commands()) {
                if (c.Word() != word || c.Sub().isEmpty())
                    continue;
                // Subcommands with neither options nor an argument kind get no case and fall back
                // to the common options.
                const QString body = CommandCase(c, QStringLiteral("          "));
                if (!body.isEmpty())
                    cases += QStringLiteral("        %1)\n%2          ;;\n").arg(c.Sub(), body);
            }
            cases += QStringLiteral("      esac\n");
        }
        cases += QStringLiteral("      ;;\n");
    }

    // The six-argument arg fills %1 to %6 in one pass, so a percent sign inside the generated
    // cases is not replaced again. %4 lists the valued options so the word scan skips their values
    // when it looks for the command and subcommand.
    return QStringLiteral(
               "# bash completion for kqctl, written by `kqctl --completion bash` from its\n"
               "# table of commands\n"
               "_kqctl() {\n"
               "  local cur prev words cword\n"
               "  _init_completion 2>/dev/null || {\n"
               "    cur=${COMP_WORDS[COMP_CWORD]}\n"
               "    prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
               "    words=(\"${COMP_WORDS[@]}\")\n"
               "    cword=$COMP_CWORD\n"
               "  }\n"
               "  local commands=%1\n"
               "  local options=%2\n"
               "\n"
               "  case \"$prev\" in\n"
               "%3"
               "  esac\n"
               "\n"
               "  # The command and its subcommand: the first words that are not options\n"
               "  # or option values.\n"
               "  local command=\"\" sub=\"\" arguments=\"\" i w\n"
               "  for ((i = 1; i < cword; i++)); do\n"
               "    w=${words[i]}\n"
               "    case \"$w\" in\n"
               "      %4) ((i++)); continue ;;\n"
               "      -*) continue ;;\n"
               "    esac\n"
               "    if [ -z \"$command\" ]; then command=$w; elif [ -z \"$sub\" ]; then sub=$w; fi\n"
               "  done\n"
               "\n"
               "  case \"$command\" in\n"
               "    \"\") COMPREPLY=($(compgen -W \"$commands $options\" -- \"$cur\")); return ;;\n"
               "%5"
               "  esac\n"
               "  if [[ \"$cur\" == -* ]]; then\n"
               "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
               "    return\n"
               "  fi\n"
               "  case \"$arguments\" in\n"
               "%6"
               "  esac\n"
               "}\n"
               "complete -F _kqctl kqctl\n")
        .arg(BashWords(words), BashWords(common), values, valued.join(QStringLiteral(" | ")), cases, kinds);
}

} // namespace kqctl
