// kqctl adopt: carrying an organisation's old files over.
#include "Tool.h"

#include "core/adopt/Adoption.h"
#include "core/records/Attendance.h"
#include "core/records/Staff.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

// Adopts the folder named by the first positional argument into the program directory
// options.home, then reports the outcome as JSON or a table. Locks are taken before the adoption
// starts, the backup and journal entry are made through the callback handed to kq::adopt::Adopt,
// and that entry is withdrawn if the adoption then fails.
int CmdAdopt(const Options &options, const ToolIo &io, Run &run)
{
    const QFileInfo homeInfo(options.home);
    if (!homeInfo.isDir())
        return Fail(io, kExitError, QStringLiteral("程序目录不存在：%1").arg(options.home));
    // This absolute path is what is locked, passed to the adoption and printed as program_dir.
    const QString programDir = homeInfo.absoluteFilePath();
    // A lock failure carries its own exit code and message, and the command stops before reading
    // the folder.
    if (auto failure = run.LockProgramDir(programDir))
        return Fail(io, *failure);
    // The folder may already be another program directory's data; one that
    // does not exist is refused by the adoption itself.
    if (const QFileInfo folder(options.positional[0]); folder.isDir()) {
        if (auto failure = run.LockDataDir(folder.absoluteFilePath()))
            return Fail(io, *failure);
    }
    const QDate today = Today(options, io);
    // The adoption is journaled in the folder it takes once its checks have
    // passed and before it changes anything there.
    std::optional<qint64> journaled;
    const auto journal = [&](const kq::adopt::AdoptionReport &planned) -> kq::Status {
        // Without a held register the callback returns success at once, making neither a backup
        // nor a journal entry.
        if (!run.HeldRegister())
            return {};
        // The backup comes before the journal entry; if it fails, the returned failure carries its
        // message and no entry is written.
        if (auto failure = BackupBeforeChanging(options, io, programDir, run.HeldRegister()->DataDir(),
                                                kq::backup::Reason::Adopt))
            return kq::Status::failure(failure->message);
        const kq::Result<qint64> seq =
            run.HeldRegister()->JournalChange(kq::adopt::AdoptionChange(programDir, planned));
        if (!seq)
            return kq::Status::failure(seq.error());
        journaled = *seq;
        return {};
    };
    const kq::Result<kq::adopt::AdoptionReport> adopted =
        kq::adopt::Adopt(programDir, options.positional[0], today, options.dryRun, journal);
    if (!adopted) {
        // An entry written for an adoption that then failed is withdrawn, so the journal keeps no
        // record of that adoption.
        if (journaled)
            run.HeldRegister()->WithdrawChange(*journaled);
        return Fail(io, kExitError, adopted.error());
    }
    const kq::adopt::AdoptionReport &r = *adopted;

    QJsonArray renamed;
    QStringList renamedText;
    // JSON keeps full native paths for each rename, while the text keeps only file names, e.g. a
    // rename from a/OLD.DAT to a/NEW.DAT is listed as "OLD.DAT → NEW.DAT".
    for (const kq::adopt::Rename &rename : r.renames) {
        renamed.append(QJsonObject{{QStringLiteral("from"), QDir::toNativeSeparators(rename.from)},
                                   {QStringLiteral("to"), QDir::toNativeSeparators(rename.to)}});
        renamedText.append(QStringLiteral("%1 → %2").arg(QFileInfo(rename.from).fileName(),
                                                         QFileInfo(rename.to).fileName()));
    }
    // An empty backup path means no copy of the attendance file was kept; JSON reports that as
    // null rather than an empty string.
    const QJsonValue backup = r.stamps.backupPath.isEmpty()
                                  ? QJsonValue(QJsonValue::Null)
                                  : QJsonValue(QDir::toNativeSeparators(r.stamps.backupPath));
    const QString dataDir = QDir::toNativeSeparators(r.folder);
    // The JSON object is built for every format, because formats other than JSON and Table hand
    // both the table and this object to Emit.
    const QJsonObject json{{QStringLiteral("program_dir"), programDir},
                           {QStringLiteral("data_dir"), dataDir},
                           {QStringLiteral("dry_run"), r.dryRun},
                           {QStringLiteral("changed"), r.Changed()},
                           {QStringLiteral("storage_path"), r.storagePath},
                           {QStringLiteral("database_name"), r.databaseName},
                           {QStringLiteral("old_storage_path"), r.oldStoragePath},
                           {QStringLiteral("old_database_name"), r.oldDatabaseName},
                           {QStringLiteral("old_data_dir"), r.oldDataDir},
                           {QStringLiteral("sys_param_changed"), r.sysParamChanged},
                           {QStringLiteral("members"), r.members},
                           {QStringLiteral("records_stamped"), r.stamps.records},
                           {QStringLiteral("attendance_padded"), r.stamps.padded},
                           {QStringLiteral("backup"), backup},
                           {QStringLiteral("renamed"), renamed}};
    if (options.format == Format::Json) {
        Write(io, RenderJson(json));
        return kExitOk;
    }
    Table table;
    table.columns = {{QStringLiteral("data_dir"), QStringLiteral("数据目录")},
                     {QStringLiteral("storage_path"), QStringLiteral("存储路径")},
                     {QStringLiteral("database_name"), QStringLiteral("数据库名")},
                     {QStringLiteral("old_data_dir"), QStringLiteral("原数据目录")},
                     {QStringLiteral("members"), QStringLiteral("在册职工")},
                     {QStringLiteral("records_stamped"), QStringLiteral("标上年份的记录")},
                     {QStringLiteral("backup"), QStringLiteral("考勤文件副本")},
                     {QStringLiteral("attendance_padded"), QStringLiteral("考勤文件补齐")},
                     {QStringLiteral("renamed"), QStringLiteral("改名")}};
    // A single row with one cell per column, in the same order as the columns above.
    table.rows.append(
        {Cell::Text(dataDir), Cell::Text(r.storagePath), Cell::Text(r.databaseName), Cell::Text(r.oldDataDir),
         Cell::Int(r.members), Cell::Int(r.stamps.records),
         Cell::Text(r.stamps.backupPath.isEmpty() ? QStringLiteral("（无）")
                                                  : QDir::toNativeSeparators(r.stamps.backupPath)),
         Cell::Shown(r.stamps.padded > 0 ? QStringLiteral("%1 字节").arg(r.stamps.padded)
                                         : QStringLiteral("（无）"),
                     r.stamps.padded),
         Cell::Text(renamedText.isEmpty() ? QStringLiteral("（无）")
                                          : renamedText.join(QStringLiteral("，")))});
    QString heading;
    // The unchanged case is tested first, so a dry run with nothing to change gets the no-change
    // heading rather than the dry-run one.
    if (!r.Changed())
        heading = QStringLiteral("无需改动：%1 已按本程序的要求就位").arg(dataDir);
    else if (r.dryRun)
        heading = QStringLiteral("试运行，没有改动任何文件；接管 %1 将做以下改动：").arg(dataDir);
    else
        heading = QStringLiteral("已接管原有数据 %1").arg(dataDir);
    QStringList headings{heading};
    // A cut attendance file is made whole by the stamps: said, never done
    // without a word.
    if (r.stamps.padded > 0 && r.dryRun)
        headings.append(QStringLiteral("KQ_JL.DAT 的最后一条记录不完整（缺 %1 字节）：接管时将以空字节补齐")
                            .arg(r.stamps.padded));
    else if (r.stamps.padded > 0)
        headings.append(
            QStringLiteral(
                "KQ_JL.DAT 的最后一条记录不完整（缺 %1 字节），已以空字节补齐；原来的文件保留为 %2")
                .arg(r.stamps.padded)
                .arg(QDir::toNativeSeparators(r.stamps.backupPath)));
    // Only the Table format prints the headings; other formats go through Emit with the table and
    // the JSON and carry no heading.
    if (options.format == Format::Table)
        Write(io, RenderVertical(table, headings));
    else
        Emit(io, options.format, table, json);
    return kExitOk;
}

} // namespace kqctl
