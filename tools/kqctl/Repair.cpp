// kqctl repair: mends what is safe to mend in the register pair and names
// the rest with what to do.
#include "Tool.h"

#include "core/records/Attendance.h"
#include "core/records/Staff.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/register/Repair.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

// Returns kExitFindings while faults are left, or when a look without --apply finds something it
// would mend; otherwise kExitOk.
int CmdRepair(const Options &options, const ToolIo &io, Run &run)
{
    Home home;
    if (auto failure = run.OpenHome(home))
        return Fail(io, *failure);
    // Both register files must exist before anything is looked at; a missing one stops the run
    // here and is never replaced by an empty file.
    for (const QString &path :
         {kq::StaffFile::PathIn(home.dataDir), kq::AttendanceFile::PathIn(home.dataDir)}) {
        if (!QFileInfo::exists(path))
            return Fail(io, kExitError,
                        QStringLiteral("%1：文件不存在；请从备份恢复它（修复不会新建一个空文件）").arg(path));
    }
    // What a repair will mend is journaled before it is mended: looked at
    // first without writing, under the lock the run holds.
    std::optional<qint64> journaled;
    if (options.apply) {
        // Passing false makes this a look only: it reports what would be mended, so the backup and
        // the journal entry are made only when there is something to mend.
        const kq::Result<kq::reg::RepairReport> planned = kq::reg::RepairRegister(home.dataDir, false);
        if (!planned)
            return Fail(io, kExitError, planned.error());
        if (!planned->mended.isEmpty()) {
            // The backup is taken before the journal entry, so a failed backup leaves the journal
            // untouched.
            if (auto failure = BackupBeforeChanging(options, io, home.programDir, home.dataDir,
                                                    kq::backup::Reason::Repair))
                return Fail(io, *failure);
            const kq::Result<qint64> seq =
                run.HeldRegister()->JournalChange(kq::reg::RepairChange(planned->mended));
            if (!seq)
                return Fail(io, kExitError, seq.error());
            journaled = *seq;
        }
    }
    // The real pass, with --apply; without it, this is the only call and it looks exactly as the
    // planning call did.
    const kq::Result<kq::reg::RepairReport> repaired = kq::reg::RepairRegister(home.dataDir, options.apply);
    if (!repaired) {
        // A failed repair withdraws the entry made above, so the journal names no change that did
        // not take place.
        if (journaled)
            run.HeldRegister()->WithdrawChange(*journaled);
        return Fail(io, kExitError, repaired.error());
    }
    const kq::reg::RepairReport &r = *repaired;

    const auto tableOf = [](const std::vector<kq::reg::RegisterFault> &faults) {
        Table table;
        table.columns = {{QStringLiteral("file"), QStringLiteral("文件")},
                         {QStringLiteral("record"), QStringLiteral("记录")},
                         {QStringLiteral("code"), QStringLiteral("类别")},
                         {QStringLiteral("message"), QStringLiteral("说明")}};
        for (const kq::reg::RegisterFault &f : faults)
            table.rows.append({Cell::Text(f.file), f.record > 0 ? Cell::Int(f.record) : Cell::Null(),
                               Cell::Text(f.code), Cell::Text(f.message)});
        return table;
    };
    const Table left = tableOf(r.left);
    // Faults can be found and still count as clean here only if none need mending and none are
    // left.
    const bool clean = r.mended.isEmpty() && r.left.empty();
    const QJsonObject json{{QStringLiteral("data_dir"), home.dataDir},
                           {QStringLiteral("applied"), options.apply},
                           {QStringLiteral("found"), RowsToJson(tableOf(r.found))},
                           {QStringLiteral("mended"), QJsonArray::fromStringList(r.mended)},
                           {QStringLiteral("copies"), QJsonArray::fromStringList(r.copies)},
                           {QStringLiteral("left"), RowsToJson(left)}};
    if (options.format == Format::Json) {
        Write(io, RenderJson(json));
    } else if (options.format == Format::Csv) {
        // The CSV holds only the faults left, not those found or mended.
        Write(io, RenderCsv(left));
    } else {
        QStringList heading;
        if (!r.found.empty())
            heading.append(QStringLiteral("发现 %1 处问题").arg(r.found.size()));
        const QString done =
            options.apply ? QStringLiteral("已修复：") : QStringLiteral("将修复（加 --apply 执行）：");
        for (const QString &m : r.mended)
            heading.append(done + m);
        for (const QString &c : r.copies)
            heading.append(QStringLiteral("副本：") + c);
        if (clean)
            heading.append(QStringLiteral("%1：职工名册结构完好，无需修复").arg(home.dataDir));
        // With no faults left there is no table, so only the heading lines are written; otherwise
        // the count of faults left heads the table.
        if (r.left.empty())
            Write(io, (heading.join(u'\n') + u'\n').toUtf8());
        else
            Emit(io, options.format, left, json,
                 heading + QStringList{QStringLiteral("无法自动修复的问题（%1 处）：").arg(r.left.size())});
    }
    if (!r.left.empty())
        return kExitFindings;
    // Example: a look that would mend two things returns kExitFindings, while the same run with
    // --apply returns kExitOk.
    return options.apply || r.mended.isEmpty() ? kExitOk : kExitFindings;
}

} // namespace kqctl
