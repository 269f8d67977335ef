/*
 * Turns the backup window's buttons into calls on the backup and restore code, and into the texts
 * the window shows. BackupNow and RestoreNow each take the data directory's lock through
 * reg::Register::Hold. They keep the held register alive for the whole call, so the backup or
 * restore runs while no other writer holds the files. RestoreQuestion checks a backup before
 * anything is locked, and the text functions only format results.
 */
#include "backup/BackupDesk.h"

#include "core/register/Register.h"

#include <QDir>
#include <QFileInfo>

namespace kq::backup {

QString LastBackupText(const QString &programDir)
{
    const QString dir = BackupDirOf(programDir);
    const std::vector<Listed> backups = ListBackups(dir);
    // ListBackups gives the newest first, so front() is the latest backup; its time comes from the
    // file name, not from its manifest.
    if (backups.empty())
        return QStringLiteral("还没有备份（备份放在 %1）").arg(QDir::toNativeSeparators(dir));
    return QStringLiteral("上次备份：%1，在 %2")
        .arg(backups.front().madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             QDir::toNativeSeparators(dir));
}

Result<Made> BackupNow(const Sources &sources, const QDateTime &at, const QString &secondFolder)
{
    // `held` lives until the return, so MakeBackup runs under the lock that Backup.h requires of
    // its caller; a refusal passes on Hold's code and message.
    const Result<std::unique_ptr<reg::Register>> held = reg::Register::Hold(sources.dataDir);
    if (!held)
        return Result<Made>::failure(held.code(), held.error());
    return MakeBackup(sources, Reason::Manual, at, secondFolder);
}

Result<QString> RestoreQuestion(const QString &path)
{
    // This is a full read with the register structure check and nothing extracted, so a damaged
    // backup is refused before the user is asked anything.
    const Result<Checked> checked = VerifyBackup(path);
    if (!checked)
        return Result<QString>::failure(checked.error());
    return QStringLiteral(
               "从 %1 的备份恢复（%2 名职工）？\n现有的数据会先备份；备份之后的打卡和备注按更改日志补上。")
        .arg(checked->manifest.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(checked->manifest.members);
}

Result<RestoreReport> RestoreNow(const Sources &sources, const QString &path, const QDateTime &at,
                                 const QString &secondFolder, const journal::Actor &who)
{
    const Result<std::unique_ptr<reg::Register>> held = reg::Register::Hold(sources.dataDir, who);
    if (!held)
        return Result<RestoreReport>::failure(held.code(), held.error());
    reg::Register *reg = held->get();
    RestoreOptions options;
    options.at = at;
    options.secondFolder = secondFolder;
    // The lambda keeps a raw pointer, which stays valid only because `held` owns the register
    // until Restore returns.
    options.journalChange = [reg](const journal::Change &change) { return reg->JournalChange(change); };
    return Restore(sources, path, options);
}

QString RestoreDoneText(const RestoreReport &report)
{
    QString text = QStringLiteral("已从 %1 的备份恢复，按更改日志补上 %2 处更改。\n恢复前的数据已备份到 %3。")
                       .arg(report.plan.backup.manifest.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                       .arg(report.replayed)
                       .arg(QDir::toNativeSeparators(report.safetyBackup));
    if (!report.notReplayed.isEmpty())
        text += QStringLiteral("\n备份之后的职工或节假日更改不能自动补上，请核对：%1")
                    .arg(report.notReplayed.join(QStringLiteral("、")));
    return text;
}

} // namespace kq::backup
