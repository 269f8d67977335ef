// kqctl month close, month reopen and month status: a month the office has
// signed stays as signed until it is reopened with a reason.
#include "Tool.h"

#include "backup/MonthCloseDesk.h"
#include "core/records/Holidays.h"
#include "core/register/ClosedMonths.h"
#include "core/shell/Installation.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

namespace {

// The month of the command line: with --year that year's, else the latest
// month of that number that has begun.
kq::AttendanceMonth MonthOf(const Options &options, int index, const QDate &today, int cutoff)
{
    // With --year the month is taken as given, with no check here that it has begun; the later
    // calls judge it.
    return options.year ? kq::AttendanceMonth{index, *options.year} : kq::LatestMonth(index, today, cutoff);
}

} // namespace

// The steps run in this order: parse the month, open the home, require a cutoff, check that the
// month can be closed, then count members with unexplained days. Closing and the backup come last,
// so every refusal leaves the month as it was.
int CmdMonthClose(const Options &options, const ToolIo &io, Run &run)
{
    int index = 0;
    // A nonzero code from ParseMonth has already been reported and becomes the exit code.
    if (int code = ParseMonth(options.positional[0], io, index))
        return code;
    Home home;
    // The home is opened through run because the close later writes through run.HeldRegister().
    if (auto failure = run.OpenHome(home))
        return Fail(io, *failure);
    if (auto failure = RequireCutoff(home))
        return Fail(io, *failure);
    const int cutoff = home.sys.cutoffDay;
    const QDate today = Today(options, io);
    const kq::AttendanceMonth month = MonthOf(options, index, today, cutoff);
    if (kq::Status s = kq::reg::CheckClosable(home.dataDir, month, cutoff, today); !s)
        return Fail(io, kExitError, s.error());

    // Who still has days nobody explained: the office looks before it signs.
    const kq::Result<kq::RestDayRule> rest = kq::LoadRestDayRule(home.dataDir, home.sys.restDays);
    // The rest-day rule decides which empty days need no explanation, so it must load before the
    // count.
    if (!rest)
        return Fail(io, kExitError, rest.error());
    const kq::Result<std::vector<kq::reg::Unexplained>> unexplained =
        kq::reg::UnexplainedMembers(home.dataDir, month, cutoff, *rest);
    if (!unexplained)
        return Fail(io, kExitError, unexplained.error());
    // With --yes the close goes ahead despite unexplained members, and their count is still added
    // to the final line.
    if (!unexplained->empty() && !options.yes) {
        Table table;
        table.columns = {{QStringLiteral("staff"), QStringLiteral("职工工号")},
                         {QStringLiteral("name"), QStringLiteral("姓名")},
                         {QStringLiteral("days"), QStringLiteral("未说明的天数")}};
        for (const kq::reg::Unexplained &u : *unexplained)
            table.rows.append({Cell::Text(u.staff), Cell::Text(u.name), Cell::Int(u.days)});
        const QJsonObject json{{QStringLiteral("month"), kq::reg::MonthName(month)},
                               {QStringLiteral("closed"), false},
                               {QStringLiteral("unexplained"), RowsToJson(table)}};
        Emit(io, options.format, table, json,
             {QStringLiteral("%1：%2 人有未说明的空缺或缺勤（没有备注）；核对后加 --yes 月结")
                  .arg(kq::reg::MonthName(month))
                  .arg(unexplained->size())});
        // Nothing has been changed; the exit code tells scripts that findings were shown.
        return kExitFindings;
    }

    const kq::Result<kq::backup::MonthCloseReport> report =
        kq::backup::CloseAndBackUp(*run.HeldRegister(), {home.programDir, home.dataDir}, month, cutoff, today,
                                   Moment(options, io), kq::ReadInstallation(home.programDir).backupFolder);
    if (!report)
        return Fail(io, kExitError, report.error());
    // The backup of the month as it was signed.
    if (report->backupPath.isEmpty())
        return Fail(
            io, kExitError,
            QStringLiteral("%1已月结，但无法备份：%2").arg(kq::reg::MonthName(month), report->backupProblem));
    SayBackedUp(io, report->backupPath, report->copyWarning);
    const kq::reg::ClosedMonth *closed = &report->closed;
    // For example, a close recorded as journal entry 42 reads （更改日志 第 42 条）, followed by the
    // unexplained count when there is one.
    const QString text =
        QStringLiteral("%1 %2（更改日志 第 %3 条）%4\n")
            .arg(kq::reg::MonthName(month), kq::reg::ClosedMark(*closed))
            .arg(closed->seq)
            .arg(unexplained->empty()
                     ? QString()
                     : QStringLiteral("；%1 人有未说明的空缺或缺勤").arg(unexplained->size()));
    Write(io, text.toUtf8());
    return kExitOk;
}

int CmdMonthReopen(const Options &options, const ToolIo &io, Run &run)
{
    int index = 0;
    if (int code = ParseMonth(options.positional[0], io, index))
        return code;
    // The reason is checked before the home is opened, so a missing reason is a usage error that
    // touches no data.
    if (!options.reason)
        return Fail(io, kExitUsage, QStringLiteral("month reopen 需要 --reason TEXT（重新打开的原因）"));
    Home home;
    if (auto failure = run.OpenHome(home))
        return Fail(io, *failure);
    if (auto failure = RequireCutoff(home))
        return Fail(io, *failure);
    const kq::AttendanceMonth month = MonthOf(options, index, Today(options, io), home.sys.cutoffDay);
    // ReopenMonth receives the reason as given; only the confirmation shows it trimmed.
    if (kq::Status s = kq::reg::ReopenMonth(*run.HeldRegister(), month, *options.reason); !s)
        return Fail(io, kExitError, s.error());
    Write(io, QStringLiteral("%1已重新打开：%2\n")
                  .arg(kq::reg::MonthName(month), options.reason->trimmed())
                  .toUtf8());
    return kExitOk;
}

// Only reads, so the home is opened from options.home rather than through run.
int CmdMonthStatus(const Options &options, const ToolIo &io, Run &)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    if (auto failure = RequireCutoff(home))
        return Fail(io, *failure);
    const kq::Result<kq::reg::ClosedMonths> closed = kq::reg::ReadClosedMonths(home.dataDir);
    if (!closed)
        return Fail(io, kExitError, closed.error());
    const QDate today = Today(options, io);
    // Without --year, the year is the attendance year that today falls in under the cutoff day.
    const int year = options.year ? *options.year : kq::PlaceOf(today, home.sys.cutoffDay).month.year;
    Table table;
    table.columns = {{QStringLiteral("month"), QStringLiteral("考勤月")},
                     {QStringLiteral("state"), QStringLiteral("状态")},
                     {QStringLiteral("closed_at"), QStringLiteral("月结时间")},
                     {QStringLiteral("journal"), QStringLiteral("更改日志")}};
    for (int index = 1; index <= 12; ++index) {
        const kq::AttendanceMonth month{index, year};
        const kq::reg::ClosedMonth *c = closed->Find(month);
        // A closed record wins. Otherwise a month whose end has passed is open, and any other
        // month, including one still to come, is running.
        const bool ended = today > kq::MonthEnd(month, home.sys.cutoffDay);
        const QString state =
            c ? QStringLiteral("closed") : (ended ? QStringLiteral("open") : QStringLiteral("running"));
        table.rows.append(
            {Cell::Text(kq::reg::MonthName(month)), Cell::Text(state),
             c ? Cell::Text(c->at.toString(Qt::ISODate)) : Cell::Null(),
             c ? Cell::Text(QStringLiteral("第 %1 条 %2").arg(c->seq).arg(c->hash.left(8))) : Cell::Null()});
    }
    const QJsonObject json{{QStringLiteral("year"), year}, {QStringLiteral("months"), RowsToJson(table)}};
    Emit(io, options.format, table, json);
    return kExitOk;
}

} // namespace kqctl
