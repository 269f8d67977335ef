/*
 * Restores a backup in two halves. The first checks the backup into the staging folder, or into a
 * temporary one for a dry run, and compares its manifest and journal position with what is here to
 * build the plan. The second backs up what is here, journals the restore, syncs the staging
 * folder, switches the files over with SwitchToRestored and replays the journal changes the
 * restored records lack. Any interrupted restore is settled before either half.
 */
#include "backup/Restore.h"

#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"
#include "core/records/SysParam.h"
#include "core/register/Replay.h"
#include "core/register/RestoreSwitch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace kq::backup {

namespace {

// When the journal here is kept, files with these names are left out of both the put and the aside
// lists.
bool IsJournalName(const QString &name)
{
    return name.startsWith(QStringLiteral("KQ_RZ_")) && name.endsWith(QStringLiteral(".LOG"));
}

// The data files the data directory holds now, by their path in it, as a
// backup would take them.
QStringList DataFilesHere(const QString &dataDir)
{
    // Files are listed relative to the data directory. Links, names IsAllowedName refuses once
    // given kDataPrefix, and anything in the staging folder are skipped, so the staged copy is
    // never planned to be set aside.
    QStringList names;
    const QDir data(dataDir);
    QDirIterator it(dataDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = data.relativeFilePath(path);
        if (!IsLink(path) && IsAllowedName(kDataPrefix + name) &&
            !name.startsWith(QFileInfo(reg::RestoreStagingIn(dataDir)).fileName() + u'/'))
            names.append(name);
    }
    return names;
}

// Pushes every file of the staging folder to the disk before the marker
// commits the switch.
Status SyncStaging(const QString &staging)
{
    // Each file is opened only to sync it, and the first failure stops the sync. The folders are
    // synced after the files, so the new directory entries reach the disk too.
    QDirIterator it(staging, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QSet<QString> dirs;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !SyncToDisk(file))
            return Status::failure(
                QStringLiteral("无法把 %1 写到磁盘上（%2）").arg(path, file.errorString()));
        dirs.insert(QFileInfo(path).path());
    }
    for (const QString &dir : dirs)
        if (!SyncDirectory(dir))
            return Status::failure(QStringLiteral("无法写入目录 %1").arg(dir));
    return {};
}

struct JournalHere final
{
    bool holdsBackupEnd = false; // the line the backup ended at is here, unchanged
    qint64 newer = 0;
    QStringList history; // later changes a replay cannot make
};

JournalHere ReadJournalHere(const QString &dataDir, const Manifest &manifest)
{
    JournalHere here;
    here.holdsBackupEnd = manifest.journalSeq == 0;
    journal::Read(dataDir, [&](const journal::Line &line) {
        // Both sequence and hash must match: a line with the same number but other content is not
        // taken as the backup's end.
        if (line.seq == manifest.journalSeq && line.hash == manifest.journalHash)
            here.holdsBackupEnd = true;
        if (line.seq > manifest.journalSeq) {
            ++here.newer;
            const QString &what = line.change.what;
            // Staff and holiday changes after the backup are listed as history. trimmed drops the
            // trailing space when no staff is named: seq 105 with what "holidays" gives "第 105 条
            // holidays".
            if (what.startsWith(QStringLiteral("staff_")) || what == u"holidays")
                here.history.append(
                    QStringLiteral("第 %1 条 %2 %3").arg(line.seq).arg(what, line.change.staff).trimmed());
        }
        return true;
    });
    return here;
}

} // namespace

Result<RestoreReport> Restore(const Sources &sources, const QString &path, const RestoreOptions &options)
{
    using R = Result<RestoreReport>;
    const QString &dataDir = sources.dataDir;
    if (Status s = reg::RecoverInterruptedRestore(dataDir); !s)
        return R::failure(s.error());

    // The backup is checked through and written out where the switch takes
    // it from; a dry run writes it to a folder of its own.
    const QString staging = reg::RestoreStagingIn(dataDir);
    // The temporary folder exists only for a dry run and removes itself when scratch goes out of
    // scope, so a dry run never touches the staging folder.
    std::optional<QTemporaryDir> scratch;
    QString target = staging;
    if (options.dryRun) {
        scratch.emplace();
        if (!scratch->isValid())
            return R::failure(QStringLiteral("无法建立临时文件夹（%1）").arg(scratch->errorString()));
        target = scratch->path();
    } else if (!QDir().mkpath(staging)) {
        return R::failure(QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(staging)));
    }
    const auto dropStaging = [&options, &staging]() {
        if (!options.dryRun)
            QDir(staging).removeRecursively();
    };
    Result<Checked> checked = VerifyBackup(path, target);
    if (!checked) {
        dropStaging();
        return R::failure(checked.error());
    }
    // A fault list of exactly "missing" means one of the two register files is absent. Any other
    // faults are joined with spaces into the message.
    if (!checked->registerFaults.isEmpty()) {
        dropStaging();
        return R::failure(
            QStringLiteral("备份 %1 中的职工名册%2，不能用它恢复")
                .arg(QDir::toNativeSeparators(path),
                     checked->registerFaults == QStringList{QStringLiteral("missing")}
                         ? QStringLiteral("不完整（缺少 RD_XX.DAT 或 KQ_JL.DAT）")
                         : QStringLiteral("结构有问题（%1）").arg(checked->registerFaults.join(u' '))));
    }

    RestoreReport report;
    RestorePlan &plan = report.plan;
    plan.backup = std::move(*checked);
    const JournalHere here = ReadJournalHere(dataDir, plan.backup.manifest);
    const bool journalHere = !journal::Years(dataDir).empty();
    // Otherwise the backup's journal files are put back, and any journal files here that the
    // backup lacks go aside with the rest.
    plan.keepJournal = journalHere && here.holdsBackupEnd && journal::LastLine(dataDir).has_value();
    if (plan.keepJournal) {
        plan.newerLines = here.newer;
        report.notReplayed = here.history;
    }
    QSet<QString> inBackup;
    for (const Entry &e : plan.backup.manifest.entries) {
        if (!e.name.startsWith(kDataPrefix))
            continue;
        const QString name = e.name.mid(kDataPrefix.size());
        inBackup.insert(name);
        if (!(plan.keepJournal && IsJournalName(name)))
            plan.put.append(name);
    }
    for (const QString &name : DataFilesHere(dataDir)) {
        if (!inBackup.contains(name) && !(plan.keepJournal && IsJournalName(name)))
            plan.aside.append(name);
    }
    // Program files go back only when the program directory has no SYS_KQ.DAT and the backup holds
    // one under kProgramPrefix. SysParamPath of an empty string serves just for the file name.
    plan.programFiles =
        !QFileInfo::exists(SysParamPath(sources.programDir)) &&
        plan.backup.manifest.Find(kProgramPrefix + QFileInfo(SysParamPath(QString())).fileName());
    if (options.dryRun)
        return report;

    // What is there now is kept first: a restore of the wrong backup can be
    // undone with it.
    const Result<Made> safety = MakeBackup(sources, Reason::Restore, options.at, options.secondFolder);
    if (!safety) {
        dropStaging();
        return R::failure(QStringLiteral("恢复前无法备份现有的数据，没有恢复：%1").arg(safety.error()));
    }
    report.safetyBackup = safety->path;
    report.safetyWarning = safety->copyWarning;

    journal::Change change;
    change.what = QStringLiteral("restore");
    change.reason = QFileInfo(path).fileName();
    change.before =
        report.safetyBackup.isEmpty() ? QJsonValue() : QJsonValue(QFileInfo(report.safetyBackup).fileName());
    change.after = plan.backup.manifest.madeAt.toString(Qt::ISODate);
    // A journal that stays takes the line before the switch; one put back
    // from the backup takes it after.
    if (plan.keepJournal && options.journalChange) {
        // A failure to journal here comes before any file moves, so the staging folder can still
        // be dropped.
        const Result<qint64> seq = options.journalChange(change);
        if (!seq) {
            dropStaging();
            return R::failure(seq.error());
        }
    }

    if (Status s = SyncStaging(staging); !s) {
        dropStaging();
        return R::failure(s.error());
    }
    reg::RestoreMoves moves;
    moves.put = plan.put;
    moves.aside = plan.aside;
    moves.asideSuffix =
        QStringLiteral(".before-restore-") + options.at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (plan.programFiles) {
        moves.programDir = sources.programDir;
        for (const Entry &e : plan.backup.manifest.entries)
            if (e.name.startsWith(kProgramPrefix))
                moves.program.append(e.name.mid(kProgramPrefix.size()));
    }
    // From here on the staging folder is not dropped; the message points to kqctl restore or kqctl
    // repair --apply to finish the switch.
    if (Status s = reg::SwitchToRestored(dataDir, moves); !s)
        return R::failure(
            QStringLiteral("恢复没有做完：%1；再运行 kqctl restore 或 kqctl repair --apply 完成它")
                .arg(s.error()));
    // With the backup's journal put back, the restore line goes into it after the switch; a
    // failure now only reports that the line is missing.
    if (!plan.keepJournal && options.journalChange) {
        if (const Result<qint64> seq = options.journalChange(change); !seq)
            return R::failure(QStringLiteral("已恢复，但更改日志没有记下这次恢复：%1").arg(seq.error()));
    }

    // What the journal holds after the backup is made again.
    const Result<std::vector<reg::UnappliedChange>> unapplied = reg::FindUnappliedChanges(dataDir);
    if (!unapplied)
        return R::failure(QStringLiteral("已恢复，但更改日志读不出：%1").arg(unapplied.error()));
    if (Status s = reg::ReplayChanges(dataDir, *unapplied); !s)
        return R::failure(QStringLiteral("已恢复，但更改日志中的更改没有全部补上：%1").arg(s.error()));
    report.replayed = static_cast<int>(unapplied->size());
    return report;
}

} // namespace kq::backup
