// kqctl backup, backup list, backup verify and restore: the data directory
// kept in checked zip files, and put back from one.
#include "Tool.h"

#include "backup/Backup.h"
#include "backup/Restore.h"
#include "core/records/SysParam.h"
#include "core/register/Check.h"
#include "core/shell/Installation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

namespace {

// Converts every path shown to the user to native separators.
QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Summary fields shared by the JSON output of backup verify and restore; journalSeq goes through
// double because JSON numbers are doubles.
QJsonObject ManifestSummary(const kq::backup::Manifest &m)
{
    return QJsonObject{{QStringLiteral("made_at"), m.madeAt.toString(Qt::ISODate)},
                       {QStringLiteral("reason"), kq::backup::ReasonName(m.reason)},
                       {QStringLiteral("members"), m.members},
                       {QStringLiteral("files"), static_cast<int>(m.entries.size())},
                       {QStringLiteral("journal_seq"), static_cast<double>(m.journalSeq)},
                       {QStringLiteral("data_dir"), m.dataDir}};
}

// One-line description for text output, e.g. a manifest with 12 members and 30 entries reads "…
// 的备份，12 名职工，30 个文件" after the time.
QString MadeText(const kq::backup::Manifest &m)
{
    return QStringLiteral("%1 的备份，%2 名职工，%3 个文件")
        .arg(m.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(m.members)
        .arg(m.entries.size());
}

} // namespace

// Makes a backup through MakeBackup before a command changes data, passing the installation's
// backup folder read from programDir. Returns nullopt on success and a kExitError Failure
// otherwise, whose message says nothing was changed, so the caller can stop before touching any
// file.
std::optional<Failure> BackupBeforeChanging(const Options &options, const ToolIo &io,
                                            const QString &programDir, const QString &dataDir,
                                            kq::backup::Reason reason)
{
    const kq::Result<kq::backup::Made> made = kq::backup::MakeBackup(
        {programDir, dataDir}, reason, Moment(options, io), kq::ReadInstallation(programDir).backupFolder);
    if (!made)
        return Failure{kExitError, QStringLiteral("改动前无法备份，没有改动：%1").arg(made.error())};
    // The backup path and any copy warning go to the error stream, leaving the command's normal
    // output unchanged.
    SayBackedUp(io, made->path, made->copyWarning);
    return std::nullopt;
}

void SayBackedUp(const ToolIo &io, const QString &path, const QString &copyWarning)
{
    // With no error stream the notice is dropped.
    if (!io.err)
        return;
    io.err->write(QStringLiteral("已备份：%1\n").arg(Native(path)).toUtf8());
    if (!copyWarning.isEmpty())
        io.err->write(QStringLiteral("警告：%1\n").arg(copyWarning).toUtf8());
}

// Backs up the opened home either to the single file given in options.output, after checking that
// path against the home, or through MakeBackup, which also reports a copy path and the older
// backups it removed. Both paths use the same moment and the Manual reason.
int CmdBackup(const Options &options, const ToolIo &io, Run &run)
{
    Home home;
    if (auto failure = run.OpenHome(home))
        return Fail(io, *failure);
    const QDateTime at = Moment(options, io);
    if (options.output) {
        if (auto failure = CheckOutputFile(*options.output, home))
            return Fail(io, *failure);
        const kq::Result<kq::backup::Manifest> written = kq::backup::WriteBackup(
            {home.programDir, home.dataDir}, *options.output, kq::backup::Reason::Manual, at);
        if (!written)
            return Fail(io, kExitError, written.error());
        Write(io,
              QStringLiteral("已备份到 %1：%2\n").arg(Native(*options.output), MadeText(*written)).toUtf8());
        return kExitOk;
    }
    const kq::Result<kq::backup::Made> made =
        kq::backup::MakeBackup({home.programDir, home.dataDir}, kq::backup::Reason::Manual, at,
                               kq::ReadInstallation(home.programDir).backupFolder);
    if (!made)
        return Fail(io, kExitError, made.error());
    QString text = QStringLiteral("已备份到 %1：%2\n").arg(Native(made->path), MadeText(made->manifest));
    // An empty copyPath means no second copy was written; each removed entry is an older backup
    // MakeBackup deleted.
    if (!made->copyPath.isEmpty())
        text += QStringLiteral("副本：%1\n").arg(Native(made->copyPath));
    for (const QString &removed : made->removed)
        text += QStringLiteral("删除较早的备份：%1\n").arg(Native(removed));
    Write(io, text.toUtf8());
    // A copy warning goes to the error stream and does not change the exit code.
    if (!made->copyWarning.isEmpty() && io.err)
        io.err->write(QStringLiteral("警告：%1\n").arg(made->copyWarning).toUtf8());
    return kExitOk;
}

int CmdBackupList(const Options &options, const ToolIo &io, Run &)
{
    Home home;
    // Listing goes through the free OpenHome rather than run.OpenHome; the Run argument is unused
    // here.
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    Table table;
    table.columns = {{QStringLiteral("made_at"), QStringLiteral("时间")},
                     {QStringLiteral("reason"), QStringLiteral("原因")},
                     {QStringLiteral("bytes"), QStringLiteral("大小")},
                     {QStringLiteral("file"), QStringLiteral("文件")}};
    const QString second = kq::ReadInstallation(home.programDir).backupFolder;
    // The program's own backup directory is listed first, then the installation's second folder;
    // an empty path is skipped.
    for (const QString &dir : {kq::backup::BackupDirOf(home.programDir), second}) {
        if (dir.isEmpty())
            continue;
        for (const kq::backup::Listed &l : kq::backup::ListBackups(dir))
            table.rows.append({Cell::Text(l.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                               Cell::Text(kq::backup::ReasonName(l.reason)), Cell::Int(l.bytes),
                               Cell::Text(Native(l.path))});
    }
    // The JSON keeps the listed rows under backups, along with both directories.
    const QJsonObject json{{QStringLiteral("backup_dir"), kq::backup::BackupDirOf(home.programDir)},
                           {QStringLiteral("second_folder"), second},
                           {QStringLiteral("backups"), RowsToJson(table)}};
    Emit(io, options.format, table, json);
    return kExitOk;
}

int CmdBackupVerify(const Options &options, const ToolIo &io, Run &)
{
    const QString path = options.positional[0];
    const kq::Result<kq::backup::Checked> checked = kq::backup::VerifyBackup(path);
    // A backup that fails verification exits with kExitFindings, not kExitError.
    if (!checked)
        return Fail(io, kExitFindings, checked.error());
    // Register faults only change the wording; once the file verifies, the command exits with
    // kExitOk either way.
    const QString structure =
        checked->registerFaults.isEmpty()
            ? QStringLiteral("职工名册结构完好")
            : QStringLiteral("职工名册结构有问题：%1").arg(checked->registerFaults.join(u' '));
    if (options.format == Format::Json) {
        QJsonObject json = ManifestSummary(checked->manifest);
        json.insert(QStringLiteral("file"), path);
        json.insert(QStringLiteral("register_faults"), QJsonArray::fromStringList(checked->registerFaults));
        Write(io, RenderJson(json));
    } else {
        Write(io, QStringLiteral("%1：完好，%2；%3\n")
                      .arg(Native(path), MadeText(checked->manifest), structure)
                      .toUtf8());
    }
    return kExitOk;
}

// Puts a backup back into the data directory, then checks the restored data. The data directory
// comes from the opened home, or from the backup's manifest when the program directory has no
// parameter file yet. A dry run takes no lock and skips the check; findings from the check give
// kExitFindings.
int CmdRestore(const Options &options, const ToolIo &io, Run &run)
{
    const QString path = options.positional[0];
    Home home;
    // On a new disk the program directory has no parameters yet: the data
    // directory is the one the backup was taken from.
    if (!QFileInfo::exists(kq::SysParamPath(options.home))) {
        // The backup is verified first because its manifest supplies the data directory to create.
        const kq::Result<kq::backup::Checked> checked = kq::backup::VerifyBackup(path);
        if (!checked)
            return Fail(io, kExitError, checked.error());
        home.programDir = QFileInfo(options.home).absoluteFilePath();
        home.dataDir = checked->manifest.dataDir;
        // Both directories are created even in a dry run.
        if (!QDir().mkpath(home.programDir) || !QDir().mkpath(home.dataDir))
            return Fail(io, kExitError, QStringLiteral("无法建立 %1").arg(Native(home.dataDir)));
        if (!options.dryRun) {
            if (auto failure = run.LockProgramDir(home.programDir))
                return Fail(io, *failure);
            if (auto failure = run.LockDataDir(home.dataDir))
                return Fail(io, *failure);
        }
    } else if (options.dryRun) {
        if (auto failure = OpenHome(options.home, home))
            return Fail(io, *failure);
    } else if (auto failure = run.OpenHome(home)) {
        return Fail(io, *failure);
    }

    kq::backup::RestoreOptions restoreOptions;
    restoreOptions.at = Moment(options, io);
    restoreOptions.dryRun = options.dryRun;
    restoreOptions.secondFolder = kq::ReadInstallation(home.programDir).backupFolder;
    // Changes made by the restore are journaled only when run holds a register; otherwise
    // journalChange stays unset.
    if (kq::reg::Register *reg = run.HeldRegister())
        restoreOptions.journalChange = [reg](const kq::journal::Change &change) {
            return reg->JournalChange(change);
        };
    const kq::Result<kq::backup::RestoreReport> restored =
        kq::backup::Restore({home.programDir, home.dataDir}, path, restoreOptions);
    if (!restored)
        return Fail(io, kExitError, restored.error());
    const kq::backup::RestoreReport &r = *restored;
    const kq::backup::RestorePlan &plan = r.plan;
    // A restore ends with the check every writer's data must pass.
    QStringList findings;
    // The check runs on a newly opened home, so it sees the parameters as restored, including the
    // cutoff day; a dry run skips it and leaves findings empty.
    if (!options.dryRun) {
        Home after;
        if (auto failure = OpenHome(options.home, after))
            return Fail(io, *failure);
        const kq::Result<std::vector<kq::reg::RegisterFault>> checked = kq::reg::CheckDataDirectory(
            {after.programDir, after.dataDir, after.sys.cutoffDay, Today(options, io)});
        if (!checked)
            return Fail(io, kExitError, checked.error());
        // Each fault becomes one line of the form "file code：message".
        for (const kq::reg::RegisterFault &f : *checked)
            findings.append(QStringLiteral("%1 %2：%3").arg(f.file, f.code, f.message));
    }

    if (options.format == Format::Json) {
        QJsonObject json = ManifestSummary(plan.backup.manifest);
        json.insert(QStringLiteral("file"), path);
        json.insert(QStringLiteral("dry_run"), options.dryRun);
        json.insert(QStringLiteral("data_dir"), home.dataDir);
        json.insert(QStringLiteral("put"), QJsonArray::fromStringList(plan.put));
        json.insert(QStringLiteral("aside"), QJsonArray::fromStringList(plan.aside));
        json.insert(QStringLiteral("journal_kept"), plan.keepJournal);
        json.insert(QStringLiteral("newer_journal_lines"), static_cast<double>(plan.newerLines));
        json.insert(QStringLiteral("program_files"), plan.programFiles);
        json.insert(QStringLiteral("safety_backup"), r.safetyBackup);
        json.insert(QStringLiteral("replayed"), r.replayed);
        json.insert(QStringLiteral("not_replayed"), QJsonArray::fromStringList(r.notReplayed));
        json.insert(QStringLiteral("check_findings"), QJsonArray::fromStringList(findings));
        Write(io, RenderJson(json));
    } else {
        QStringList lines;
        // The same lines serve both kinds of run, with the verb prefix telling what will be done
        // from what was done.
        const QString verb = options.dryRun ? QStringLiteral("将") : QStringLiteral("已");
        lines.append(QStringLiteral("%1从 %2 恢复到 %3：%4")
                         .arg(verb, Native(path), Native(home.dataDir), MadeText(plan.backup.manifest)));
        lines.append(
            QStringLiteral("%1放回 %2 个文件：%3").arg(verb).arg(plan.put.size()).arg(plan.put.join(u' ')));
        if (!plan.aside.isEmpty())
            lines.append(QStringLiteral("%1改名保留备份中没有的 %2 个文件：%3")
                             .arg(verb)
                             .arg(plan.aside.size())
                             .arg(plan.aside.join(u' ')));
        // keepJournal decides whether the current journal stays, with newerLines counting the
        // changes after the backup, or is replaced by the backup's journal.
        if (plan.keepJournal)
            lines.append(QStringLiteral("更改日志保持现状；备份之后有 %1 条更改").arg(plan.newerLines));
        else
            lines.append(QStringLiteral("更改日志换成备份中的"));
        lines.append(plan.programFiles ? QStringLiteral("%1放回 SYS_KQ.DAT 和 kq.ini").arg(verb)
                                       : QStringLiteral("SYS_KQ.DAT 和 kq.ini 保持现状"));
        // The safety backup path and the replay count are reported only after a real restore.
        if (!options.dryRun) {
            lines.append(QStringLiteral("恢复前的数据已备份到 %1").arg(Native(r.safetyBackup)));
            lines.append(QStringLiteral("按更改日志补上 %1 处更改").arg(r.replayed));
        }
        // Each entry names a staff or holiday change from the journal that could not be replayed;
        // the after-backup qualifier is added only after a real run.
        for (const QString &n : r.notReplayed)
            lines.append(QStringLiteral("更改日志%1中的职工或节假日更改不能自动补上，请核对：%2")
                             .arg(options.dryRun ? QString() : QStringLiteral("（备份之后）"), n));
        if (!options.dryRun)
            lines.append(findings.isEmpty() ? QStringLiteral("检查：未发现问题")
                                            : QStringLiteral("检查发现 %1 处问题：\n  %2")
                                                  .arg(findings.size())
                                                  .arg(findings.join(QStringLiteral("\n  "))));
        Write(io, (lines.join(u'\n') + u'\n').toUtf8());
    }
    // A safety-backup warning goes to the error stream in both output formats.
    if (!r.safetyWarning.isEmpty() && io.err)
        io.err->write(QStringLiteral("警告：%1\n").arg(r.safetyWarning).toUtf8());
    // Findings from the check turn a completed restore into kExitFindings; a dry run has no
    // findings, so it exits with kExitOk.
    return findings.isEmpty() ? kExitOk : kExitFindings;
}

} // namespace kqctl
