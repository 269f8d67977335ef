/*
 * Drives the month close for the window. CloseQuestion builds the confirmation, CloseNow takes the
 * data directory's lock and then closes and backs up, and ClosedText reports the outcome.
 * ReopenQuestion and ReopenNow do the same for undoing a close. The close runs first and the
 * month-close backup after it, so the backup holds the closed state. A failed backup is reported
 * beside a close that has already taken effect; the close is not undone.
 */
#include "backup/MonthCloseDesk.h"

#include "core/register/Register.h"

#include <QDir>
#include <QStringList>

namespace kq::backup {

namespace {
// Names past this many are counted, not listed: the question stays a box
// that fits on the screen.
constexpr int kNamesListed = 10;
} // namespace

Result<MonthCloseReport> CloseAndBackUp(reg::Register &reg, const Sources &sources, AttendanceMonth month,
                                        int cutoff, const QDate &today, const QDateTime &at,
                                        const QString &secondFolder)
{
    const Result<reg::ClosedMonth> closed = reg::CloseMonth(reg, month, cutoff, today, at);
    if (!closed)
        return Result<MonthCloseReport>::failure(closed.error());
    MonthCloseReport report;
    report.closed = *closed;
    // A backup failure does not fail the whole call, because the month is already closed. The
    // problem goes into backupProblem, and ClosedText shows it to the user.
    const Result<Made> made = MakeBackup(sources, Reason::MonthClose, at, secondFolder);
    if (made) {
        report.backupPath = made->path;
        report.copyWarning = made->copyWarning;
    } else {
        report.backupProblem = made.error();
    }
    return report;
}

Result<QString> CloseQuestion(const QString &dataDir, AttendanceMonth month, int cutoff, int restDays,
                              const QDate &today)
{
    // Each step stops at the first failure: the month must be closable before its rest-day rule
    // and its unexplained gaps are looked at.
    if (Status s = reg::CheckClosable(dataDir, month, cutoff, today); !s)
        return Result<QString>::failure(s.error());
    const Result<RestDayRule> rest = LoadRestDayRule(dataDir, restDays);
    if (!rest)
        return Result<QString>::failure(rest.error());
    const Result<std::vector<reg::Unexplained>> unexplained =
        reg::UnexplainedMembers(dataDir, month, cutoff, *rest);
    if (!unexplained)
        return Result<QString>::failure(unexplained.error());
    const QString name = reg::MonthName(month);
    if (unexplained->empty())
        return QStringLiteral("月结%1？\n月结之后这个月的考勤不能再改，除非说明原因反月结。").arg(name);
    QStringList listed;
    for (const reg::Unexplained &u : *unexplained) {
        // With 13 unexplained members, the loop stops after ten. The count added below then reads
        // " 等 13 人", which gives the total, not just the three left out.
        if (listed.size() == kNamesListed)
            break;
        listed.append(QStringLiteral("%1（%2，%3 天）").arg(u.name, u.staff).arg(u.days));
    }
    QString who = listed.join(QStringLiteral("、"));
    if (unexplained->size() > static_cast<size_t>(kNamesListed))
        who += QStringLiteral(" 等 %1 人").arg(unexplained->size());
    return QStringLiteral("%1有 %2 人的空缺或缺勤没有备注说明：\n%3\n仍要月结%1？\n"
                          "月结之后这个月的考勤不能再改，除非说明原因反月结。")
        .arg(name)
        .arg(unexplained->size())
        .arg(who);
}

Result<MonthCloseReport> CloseNow(const Sources &sources, AttendanceMonth month, int cutoff,
                                  const QDate &today, const QDateTime &at, const QString &secondFolder,
                                  const journal::Actor &who)
{
    const Result<std::unique_ptr<reg::Register>> held = reg::Register::Hold(sources.dataDir, who);
    if (!held)
        return Result<MonthCloseReport>::failure(held.code(), held.error());
    return CloseAndBackUp(**held, sources, month, cutoff, today, at, secondFolder);
}

QString ClosedText(const MonthCloseReport &report)
{
    QString text =
        QStringLiteral("%1%2。").arg(reg::MonthName(report.closed.month), reg::ClosedMark(report.closed));
    // An empty backupPath means MakeBackup failed, and backupProblem carries the reason.
    if (!report.backupPath.isEmpty())
        text += QStringLiteral("\n月结时的数据已备份到 %1").arg(QDir::toNativeSeparators(report.backupPath));
    else
        text += QStringLiteral("\n但没能备份：%1").arg(report.backupProblem);
    if (!report.copyWarning.isEmpty())
        text += u'\n' + report.copyWarning;
    return text;
}

Status ReopenNow(const QString &dataDir, AttendanceMonth month, const QString &reason,
                 const journal::Actor &who)
{
    // Hold is given `who`, as in CloseNow, and the held register keeps the lock while ReopenMonth
    // runs.
    const Result<std::unique_ptr<reg::Register>> held = reg::Register::Hold(dataDir, who);
    if (!held)
        return Status::failure(held.error());
    return reg::ReopenMonth(**held, month, reason);
}

QString ReopenQuestion(const reg::ClosedMonth &closed)
{
    return QStringLiteral("%1%2。\n反月结之后这个月的考勤又可以改动；请写明原因（记入更改日志）：")
        .arg(reg::MonthName(closed.month), reg::ClosedMark(closed));
}

} // namespace kq::backup
