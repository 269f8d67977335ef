#include "Tool.h"

#include "core/records/RecordFile.h"
#include "core/shell/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <set>

namespace kqctl {

namespace {
const char kUsage[] = R"(用法: kqctl 命令 [参数] [选项]

命令:
  decode WORD                          状态字的标志、空缺次数和状态文字
  month STAFFNO MONTH [--year Y]       一名职工的考勤月
  summary MONTH [--department NAME] [--year Y] [--output FILE]
                                       部门月汇总（不指定部门时为全部部门；
                                       --format xlsx 写 Excel 工作簿，每个部门一张表，
                                       需要 --output）
  staff list [--all]                   职工名册（--all 含已删除的记录）
  staff export [--all]                 导出职工名册（默认 CSV）
  staff import FILE.csv [--dry-run]    按职工记录窗口的新增规则导入职工
                                       （--dry-run 只检查，不写入）
  staff delete STAFFNO...              给职工加删除标记（压缩后才去掉）
  compact                              压缩职工文件和考勤文件，去掉已删除的职工
  punch import FILE.csv                导入打卡（每行：职工工号,日期,时间）
  check                                检查数据目录的完整性
  repair [--apply]                     修复职工名册结构中能安全修复的问题
                                       （默认只列出要做的修复；--apply 才写入，先保留副本）
  holidays list [--year Y]             节假日与调休（数据目录中的 KQ_JJR.TXT）
  holidays import FILE [--year Y]      从节假日文件导入（同一日期以导入的为准）
  holidays import --shipped [--year Y] 导入程序自带的国务院节假日安排
  holidays add DATE off|work [NAME]    加入或修改一个日期（off 休息，work 调休上班）
  holidays delete DATE                 删除一个日期
  demo --home DIR [--password PW]      在 DIR 建立一个示范单位（含两个考勤月的打卡；工作码默认 1234）
  adopt FOLDER [--dry-run]             接管原有程序的数据文件夹：SYS_KQ.DAT 指向它，
                                       文件名改为通常的大小写，考勤记录标上年份

选项:
  --home DIR                 程序目录（存放 SYS_KQ.DAT）；未给出时取环境变量 KQ_HOME，
                             再取 ~/.local/share/kq（程序旁有 portable 文件时为程序所在目录）
  --format table|csv|json    输出格式，默认 table（summary 另有 xlsx）
  --today YYYY-MM-DD         以该日期为今天（用于可重现的报表）
  -h, --help                 显示本说明
)";

const std::set<QString> kValueOptions = {QStringLiteral("--home"),  QStringLiteral("--format"),
                                         QStringLiteral("--year"),  QStringLiteral("--department"),
                                         QStringLiteral("--today"), QStringLiteral("--password"),
                                         QStringLiteral("--output")};
const std::set<QString> kFlagOptions = {QStringLiteral("--all"),   QStringLiteral("--dry-run"),
                                        QStringLiteral("--apply"), QStringLiteral("--shipped"),
                                        QStringLiteral("--help"),  QStringLiteral("-h")};

std::optional<Failure> Usage(const QString &message)
{
    return Failure{kExitUsage, message};
}

std::optional<Failure> SetOption(Options &o, const QString &name, const QString &value)
{
    if (name == QStringLiteral("--home")) {
        if (value.isEmpty())
            return Usage(QStringLiteral("--home 需要一个目录"));
        o.home = value;
    } else if (name == QStringLiteral("--format")) {
        static const std::map<QString, Format> formats = {{QStringLiteral("table"), Format::Table},
                                                          {QStringLiteral("csv"), Format::Csv},
                                                          {QStringLiteral("json"), Format::Json},
                                                          {QStringLiteral("xlsx"), Format::Xlsx}};
        const auto it = formats.find(value);
        if (it == formats.end())
            return Usage(QStringLiteral("未知的输出格式“%1”（可用 table、csv、json、xlsx）").arg(value));
        o.format = it->second;
        o.formatGiven = true;
    } else if (name == QStringLiteral("--year")) {
        bool ok = false;
        const int year = value.toInt(&ok);
        if (!ok || year < 1900 || year > 9999)
            return Usage(QStringLiteral("年份无效：“%1”").arg(value));
        o.year = year;
    } else if (name == QStringLiteral("--department")) {
        o.department = value;
    } else if (name == QStringLiteral("--output")) {
        if (value.isEmpty())
            return Usage(QStringLiteral("--output 需要一个文件名"));
        o.output = value;
    } else if (name == QStringLiteral("--password")) {
        o.password = value;
    } else if (name == QStringLiteral("--today")) {
        const QDate date = QDate::fromString(value, QStringLiteral("yyyy-M-d"));
        if (!date.isValid())
            return Usage(QStringLiteral("日期无效：“%1”（应为 年-月-日）").arg(value));
        o.today = date;
    }
    return std::nullopt;
}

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
        if (const qsizetype eq = a.indexOf(u'='); eq > 0 && a.startsWith(QStringLiteral("--"))) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        if (kFlagOptions.count(name)) {
            if (value)
                return Usage(QStringLiteral("选项 %1 不带值").arg(name));
            if (name == QStringLiteral("--all"))
                o.all = true;
            else if (name == QStringLiteral("--dry-run"))
                o.dryRun = true;
            else if (name == QStringLiteral("--apply"))
                o.apply = true;
            else if (name == QStringLiteral("--shipped"))
                o.shipped = true;
            else
                o.help = true;
        } else if (kValueOptions.count(name)) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return Usage(QStringLiteral("选项 %1 缺少值").arg(name));
                value = arguments[++i];
            }
            if (auto failure = SetOption(o, name, *value))
                return failure;
        } else {
            // A negative number is a value, not an option.
            bool number = false;
            a.toLongLong(&number);
            if (!number)
                return Usage(QStringLiteral("未知选项：%1").arg(a));
            o.positional.append(a);
            continue;
        }
        o.given.append(name == QStringLiteral("-h") ? QStringLiteral("--help") : name);
    }
    return std::nullopt;
}

std::optional<Failure> Accept(const Options &o, const QString &command, const QStringList &allowed,
                              qsizetype minArgs, qsizetype maxArgs)
{
    static const QStringList common = {QStringLiteral("--home"), QStringLiteral("--format"),
                                       QStringLiteral("--today"), QStringLiteral("--help")};
    for (const QString &name : o.given) {
        if (!common.contains(name) && !allowed.contains(name))
            return Usage(QStringLiteral("命令 %1 不接受选项 %2").arg(command, name));
    }
    if (o.format == Format::Xlsx && command != QStringLiteral("summary"))
        return Usage(QStringLiteral("命令 %1 不能输出 xlsx（只有 summary 可以）").arg(command));
    if (o.positional.size() < minArgs)
        return Usage(QStringLiteral("命令 %1 缺少参数（kqctl --help 查看用法）").arg(command));
    if (o.positional.size() > maxArgs)
        return Usage(
            QStringLiteral("命令 %1 的参数过多：%2").arg(command, o.positional.mid(maxArgs).join(u' ')));
    return std::nullopt;
}
} // namespace

void Write(const ToolIo &io, const QByteArray &bytes)
{
    if (io.out)
        io.out->write(bytes);
}

int Fail(const ToolIo &io, const Failure &failure)
{
    if (io.err)
        io.err->write((QStringLiteral("kqctl: ") + failure.message + u'\n').toUtf8());
    return failure.code;
}

int Fail(const ToolIo &io, int code, const QString &message)
{
    return Fail(io, Failure{code, message});
}

QDate Today(const Options &options, const ToolIo &io)
{
    if (options.today)
        return *options.today;
    return io.clock ? io.clock->Now().date() : QDate();
}

QString WeekdayName(int weekday)
{
    static const char16_t *const names[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                            u"星期四", u"星期五", u"星期六"};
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
    if (kq::Status s = file.openReadOnly(); !s)
        return Failure{kExitError, s.error()};
    if (file.sizeInBytes() == 0)
        return Failure{kExitError, QStringLiteral("%1：文件为空，系统尚未定义").arg(path)};
    home.sys = kq::SysParamRecord::FromBytes(file.read(1));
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
    if (home.sys.cutoffDay <= 0)
        return Failure{kExitError,
                       QStringLiteral("%1：考勤截止日未定义").arg(kq::SysParamPath(home.programDir))};
    return std::nullopt;
}

std::optional<Failure> TakeProgramLock(kq::InstanceLock &lock)
{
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

std::optional<Failure> TakeDataLock(kq::staff::DataLock &lock)
{
    switch (lock.Take()) {
    case kq::InstanceLock::Outcome::Taken:
        return std::nullopt;
    case kq::InstanceLock::Outcome::HeldByAnother:
        return Failure{kExitLocked, lock.Message()};
    case kq::InstanceLock::Outcome::Failed:
        break;
    }
    return Failure{kExitError, lock.Message()};
}

int RunKqctl(const QStringList &arguments, const ToolIo &io)
{
    Options o;
    if (auto failure = Parse(arguments, o))
        return Fail(io, *failure);
    if (o.help || o.positional.isEmpty()) {
        if (o.help) {
            Write(io, QByteArray(kUsage));
            return kExitOk;
        }
        if (io.err)
            io.err->write(kUsage);
        return kExitUsage;
    }
    if (!o.given.contains(QStringLiteral("--home"))) {
        const QString executableDir =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        o.home = kq::ChooseProgramDir(kq::CurrentProgramDirInputs(QString(), executableDir)).path;
    }
    const QString command = o.positional.takeFirst();
    if (command == QStringLiteral("decode")) {
        if (auto failure = Accept(o, command, {}, 1, 1))
            return Fail(io, *failure);
        return CmdDecode(o, io);
    }
    if (command == QStringLiteral("month")) {
        if (auto failure = Accept(o, command, {QStringLiteral("--year")}, 2, 2))
            return Fail(io, *failure);
        return CmdMonth(o, io);
    }
    if (command == QStringLiteral("summary")) {
        if (auto failure = Accept(
                o, command,
                {QStringLiteral("--year"), QStringLiteral("--department"), QStringLiteral("--output")}, 1, 1))
            return Fail(io, *failure);
        if (o.format == Format::Xlsx && !o.output)
            return Fail(io, kExitUsage, QStringLiteral("xlsx 格式需要 --output FILE"));
        return CmdSummary(o, io);
    }
    if (command == QStringLiteral("check")) {
        if (auto failure = Accept(o, command, {}, 0, 0))
            return Fail(io, *failure);
        return CmdCheck(o, io);
    }
    if (command == QStringLiteral("repair")) {
        if (auto failure = Accept(o, command, {QStringLiteral("--apply")}, 0, 0))
            return Fail(io, *failure);
        return CmdRepair(o, io);
    }
    if (command == QStringLiteral("staff")) {
        const QString sub = o.positional.isEmpty() ? QString() : o.positional.takeFirst();
        if (sub == QStringLiteral("list") || sub == QStringLiteral("export")) {
            if (auto failure = Accept(o, QStringLiteral("staff ") + sub, {QStringLiteral("--all")}, 0, 0))
                return Fail(io, *failure);
            const bool exporting = sub == QStringLiteral("export");
            if (exporting && !o.formatGiven)
                o.format = Format::Csv;
            return CmdStaffList(o, io, exporting);
        }
        if (sub == QStringLiteral("import")) {
            if (auto failure = Accept(o, QStringLiteral("staff import"), {QStringLiteral("--dry-run")}, 1, 1))
                return Fail(io, *failure);
            return CmdStaffImport(o, io);
        }
        if (sub == QStringLiteral("delete")) {
            if (auto failure = Accept(o, QStringLiteral("staff delete"), {}, 1, 100000))
                return Fail(io, *failure);
            return CmdStaffDelete(o, io);
        }
        return Fail(io, kExitUsage,
                    QStringLiteral("未知的 staff 子命令“%1”（可用 list、export、import、delete）").arg(sub));
    }
    if (command == QStringLiteral("punch")) {
        const QString sub = o.positional.isEmpty() ? QString() : o.positional.takeFirst();
        if (sub != QStringLiteral("import"))
            return Fail(io, kExitUsage, QStringLiteral("未知的 punch 子命令“%1”（可用 import）").arg(sub));
        if (auto failure = Accept(o, QStringLiteral("punch import"), {}, 1, 1))
            return Fail(io, *failure);
        return CmdPunchImport(o, io);
    }
    if (command == QStringLiteral("holidays")) {
        const QString sub = o.positional.isEmpty() ? QString() : o.positional.takeFirst();
        const QString full = QStringLiteral("holidays ") + sub;
        if (sub == QStringLiteral("list")) {
            if (auto failure = Accept(o, full, {QStringLiteral("--year")}, 0, 0))
                return Fail(io, *failure);
            return CmdHolidaysList(o, io);
        }
        if (sub == QStringLiteral("import")) {
            if (auto failure = Accept(o, full, {QStringLiteral("--year"), QStringLiteral("--shipped")}, 0, 1))
                return Fail(io, *failure);
            return CmdHolidaysImport(o, io);
        }
        if (sub == QStringLiteral("add")) {
            if (auto failure = Accept(o, full, {}, 2, 100))
                return Fail(io, *failure);
            return CmdHolidaysAdd(o, io);
        }
        if (sub == QStringLiteral("delete")) {
            if (auto failure = Accept(o, full, {}, 1, 1))
                return Fail(io, *failure);
            return CmdHolidaysDelete(o, io);
        }
        return Fail(io, kExitUsage,
                    QStringLiteral("未知的 holidays 子命令“%1”（可用 list、import、add、delete）").arg(sub));
    }
    if (command == QStringLiteral("compact")) {
        if (auto failure = Accept(o, command, {}, 0, 0))
            return Fail(io, *failure);
        return CmdCompact(o, io);
    }
    if (command == QStringLiteral("adopt")) {
        if (auto failure = Accept(o, command, {QStringLiteral("--dry-run")}, 1, 1))
            return Fail(io, *failure);
        return CmdAdopt(o, io);
    }
    if (command == QStringLiteral("demo")) {
        if (auto failure = Accept(o, command, {QStringLiteral("--password")}, 0, 0))
            return Fail(io, *failure);
        if (!o.given.contains(QStringLiteral("--home")))
            return Fail(io, kExitUsage, QStringLiteral("命令 demo 需要 --home DIR（示范单位所在的目录）"));
        return CmdDemo(o, io);
    }
    return Fail(io, kExitUsage, QStringLiteral("未知命令“%1”（kqctl --help 查看用法）").arg(command));
}

} // namespace kqctl
