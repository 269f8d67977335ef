// kqctl check: the integrity of the data directory, as the register's one
// check in the core finds it.
#include "Tool.h"

#include "backup/Backup.h"
#include "core/register/Check.h"
#include "core/shell/Installation.h"

#include <QJsonObject>

namespace kqctl {

// Checks the data directory of the home named on the command line and reports what it finds. It
// opens the home, runs the core register check with the program directory, the data directory, the
// cutoff day and today, and turns each fault into a row of a five-column table. It then adds one
// row when the backups' second folder has a problem. The row count decides the JSON "clean" field,
// the output in table format, and the exit code. A home that cannot be opened, or a check that
// cannot run, ends in Fail before anything is printed.
int CmdCheck(const Options &options, const ToolIo &io)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    // A check that cannot run at all ends with kExitError, unlike a check that runs and finds
    // problems.
    const kq::Result<std::vector<kq::reg::RegisterFault>> checked =
        kq::reg::CheckDataDirectory({home.programDir, home.dataDir, home.sys.cutoffDay, Today(options, io)});
    if (!checked)
        return Fail(io, kExitError, checked.error());
    const std::vector<kq::reg::RegisterFault> &findings = *checked;

    Table table;
    table.columns = {{QStringLiteral("file"), QStringLiteral("文件")},
                     {QStringLiteral("record"), QStringLiteral("记录")},
                     {QStringLiteral("code"), QStringLiteral("类别")},
                     {QStringLiteral("blocks_writing"), QStringLiteral("阻止写入")},
                     {QStringLiteral("message"), QStringLiteral("说明")}};
    for (const kq::reg::RegisterFault &f : findings) {
        const bool blocks = kq::reg::BlocksWriting(f.error);
        // A record of 0 means the whole file and is shown as null; the blocking cell carries the
        // flag and shows its text only when the fault blocks writing.
        table.rows.append({Cell::Text(f.file), f.record > 0 ? Cell::Int(f.record) : Cell::Null(),
                           Cell::Text(f.code), Cell::Shown(blocks ? QStringLiteral("是") : QString(), blocks),
                           Cell::Text(f.message)});
    }
    // The second folder of the backups is the office's copy away from this
    // disk: one that is missing, or lacks the newest backup, is said here.
    const QString copyProblem =
        kq::backup::SecondFolderProblem(home.programDir, kq::ReadInstallation(home.programDir).backupFolder);
    if (!copyProblem.isEmpty())
        table.rows.append({Cell::Text(QStringLiteral("kq.ini")), Cell::Null(),
                           Cell::Text(QStringLiteral("backup_copy_missing")), Cell::Shown(QString(), false),
                           Cell::Text(copyProblem)});
    // The count includes the backup-copy row, so a missing second copy alone makes the result not
    // clean and the exit kExitFindings.
    const qsizetype count = table.rows.size();
    const QJsonObject json{{QStringLiteral("data_dir"), home.dataDir},
                           {QStringLiteral("clean"), count == 0},
                           {QStringLiteral("findings"), RowsToJson(table)}};
    // Only table format with no findings prints the single line in place of an empty table; CSV
    // and JSON are always emitted, with no rows and "clean" true.
    if (options.format == Format::Table && count == 0)
        Write(io, QStringLiteral("%1：未发现问题\n").arg(home.dataDir).toUtf8());
    else
        Emit(io, options.format, table, json, {QStringLiteral("%1：%2 处问题").arg(home.dataDir).arg(count)});
    return count == 0 ? kExitOk : kExitFindings;
}

} // namespace kqctl
