// The commands that write: staff import, staff delete, compact, punch import.
// Every rule is the staff editor's or the clock-in terminal's own code.
#include "ImportStream.h"
#include "Progress.h"
#include "Tool.h"

#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/register/ClosedMonths.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/Inspection.h"
#include "core/register/Register.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "core/terminal/Punch.h"
#include "core/terminal/PunchRules.h"
#include "core/terminal/Schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>
#include <variant>

namespace kqctl {

namespace {

// Bulk imports hand their writes to the system without waiting for the disk
// and push them there every this many rows and at the end; no row is
// reported before the push that covers it.
constexpr qint64 kRowsPerSync = 2000;

// A sync with nothing to push still waits for the disk: an import that
// meets only duplicates would pay it every few thousand rows for nothing.
kq::Status SyncIfWritten(kq::RecordFile &file)
{
    return file.HasUnsyncedWrites() ? file.Sync() : kq::Status{};
}

// The report's name of a refused add, by the refusal's code.
QString StatusOf(const kq::staff::EditResult &result)
{
    using kq::staff::StaffEditError;
    // A code that is not a staff edit error falls back to NotOpen, and so to "refused".
    switch (result.code.as<StaffEditError>().value_or(StaffEditError::NotOpen)) {
    case StaffEditError::NameRequired:
        return QStringLiteral("name_required");
    case StaffEditError::NumberRequired:
        return QStringLiteral("number_required");
    case StaffEditError::BadDate:
        return QStringLiteral("bad_date");
    case StaffEditError::RegisterFull:
        return QStringLiteral("register_full");
    case StaffEditError::DuplicateNumber:
    // A duplicate number and a deletion mark both report as "duplicate".
    case StaffEditError::DeletionMark:
        return QStringLiteral("duplicate");
    case StaffEditError::WageGradeOutOfRange:
        return QStringLiteral("bad_wage_grade");
    case StaffEditError::NumberTooLong:
    case StaffEditError::NumberNotEncodable:
    case StaffEditError::NumberNotPrintable:
    case StaffEditError::NumberLookAlike:
    case StaffEditError::UseAdd:
    case StaffEditError::NotOpen:
    case StaffEditError::NotFound:
    case StaffEditError::FilesReplaced:
        break;
    }
    return QStringLiteral("refused");
}

// The report's name of a punch that is not filed, by the refusal's code.
QString StatusOf(const kq::ErrorCode &code)
{
    // A failed staff lookup reports as unknown_staff. A code of neither kind reports as "refused".
    if (code.as<kq::staff::LookupError>())
        return QStringLiteral("unknown_staff");
    if (const std::optional<kq::PunchError> refusal = code.as<kq::PunchError>()) {
        switch (*refusal) {
        case kq::PunchError::OutsideWindow:
            return QStringLiteral("outside_window");
        case kq::PunchError::FutureDate:
            return QStringLiteral("future_date");
        case kq::PunchError::Superseded:
            return QStringLiteral("superseded");
        case kq::PunchError::TooOld:
            return QStringLiteral("too_old");
        case kq::PunchError::MonthClosed:
            return QStringLiteral("month_closed");
        }
    }
    return QStringLiteral("refused");
}

// A dry run adds to a copy of the register in a scratch directory, so that
// each row meets exactly the checks a real import would, earlier rows of the
// file included, and the data directory is not touched.
std::optional<Failure> MakeScratchCopy(const QString &dataDir, QTemporaryDir &scratch)
{
    if (!scratch.isValid())
        return Failure{kExitError, QStringLiteral("无法建立临时目录：%1").arg(scratch.errorString())};
    const QString staff = kq::StaffFile::PathIn(dataDir);
    if (!QFileInfo::exists(staff))
        return Failure{kExitError, QStringLiteral("%1：文件不存在").arg(staff)};
    // The staff file is copied whole, because the scratch register's checks and adds work on it.
    if (!QFile::copy(staff, kq::StaffFile::PathIn(scratch.path())))
        return Failure{kExitError, QStringLiteral("无法复制 %1 到临时目录").arg(staff)};
    // Owner read and write are set on the copy, so the scratch register can write to it even when
    // the original's permissions are narrower.
    QFile::setPermissions(kq::StaffFile::PathIn(scratch.path()), QFile::ReadOwner | QFile::WriteOwner);
    // Of the attendance file only the keys, where they lie: the register's
    // check pairs them with the staff records as in the real directory,
    // without a copy of every member's days.
    QFile attendance(kq::AttendanceFile::PathIn(dataDir));
    QFile keys(kq::AttendanceFile::PathIn(scratch.path()));
    // The scratch file is resized to the full size of the attendance file, so every key sits at
    // its own offset and the space between keys reads as zeros.
    if (!attendance.open(QIODevice::ReadOnly) || !keys.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !keys.resize(attendance.size()))
        return Failure{kExitError, QStringLiteral("无法复制 %1 到临时目录").arg(attendance.fileName())};
    // The loop steps one record at a time. For example, the record at offset 2 ×
    // kAttendanceRecordLength has its first kAttendanceKeyWidth bytes copied to the same offset.
    for (qint64 at = 0; at < attendance.size(); at += kq::kAttendanceRecordLength) {
        // A failed seek gives an empty key, which the zero test below skips.
        const QByteArray key = attendance.seek(at) ? attendance.read(kq::kAttendanceKeyWidth) : QByteArray();
        // A key that is all zeros needs no write, because the resized file already holds zeros
        // there.
        if (key.count('\0') == key.size())
            continue;
        if (!keys.seek(at) || keys.write(key) != key.size())
            return Failure{kExitError, QStringLiteral("无法复制 %1 到临时目录").arg(attendance.fileName())};
    }
    return std::nullopt;
}

} // namespace

int CmdStaffImport(const Options &options, const ToolIo &io, Run &run)
{
    // The file to import is the first positional argument.
    const QString path = options.positional[0];
    ImportInput input(path, kq::StaffBoxCaptions(), kq::StaffBoxKeys());
    // The wage grade is a number in the register; a spreadsheet may keep it
    // as one without losing anything.
    QList<int> numbers;
    // Every register box backed by an Int16 field may be a whole number in a workbook.
    for (int box = 0; box < kq::kStaffBoxFields; ++box) {
        if (kq::kStaffFields[static_cast<size_t>(box)].kind == kq::FieldKind::Int16)
            numbers.append(box);
    }
    input.AllowNumbers(numbers);
    // The whole file is checked before the home directory is opened, so a bad file stops before
    // anything is touched.
    if (auto failure = input.Check())
        return Fail(io, *failure);

    Home home;
    QTemporaryDir scratch;
    QString target;
    // A dry run opens the home directory on its own, not through run, and adds into the scratch
    // copy instead.
    if (options.dryRun) {
        if (auto failure = OpenHome(options.home, home))
            return Fail(io, *failure);
        if (auto failure = RequireRegisterFiles(home))
            return Fail(io, *failure);
        // A dry run meets the refusal the real import would meet.
        if (kq::Status s = kq::reg::RequireSoundRegister(home.dataDir); !s)
            return Fail(io, kExitError, s.error());
        if (auto failure = MakeScratchCopy(home.dataDir, scratch))
            return Fail(io, *failure);
        target = scratch.path();
    } else {
        if (auto failure = run.OpenHome(home))
            return Fail(io, *failure);
        target = home.dataDir;
    }
    ImportReport report(options.format, false, QStringLiteral("added"));
    // The report's spool is made before the second reading and before the register opens, so a
    // report that cannot be kept stops the import before any write.
    if (auto failure = report.Open())
        return Fail(io, *failure);
    if (auto failure = input.Rewind())
        return Fail(io, *failure);
    // The register is opened on the scratch copy in a dry run, and on the data directory
    // otherwise.
    kq::staff::StaffRegister reg(target, QStringLiteral("staff import"));
    if (kq::Status s = reg.Open(); !s)
        return Fail(io, kExitError, s.error());

    qint64 added = 0;
    qint64 rows = 0;
    Progress progress(io, options.dryRun ? QStringLiteral("检查职工") : QStringLiteral("导入职工"),
                      input.Rows());
    qint64 addedSynced = 0;
    // A failed push leaves the rows since the last one in doubt: none of them
    // is reported as added.
    const auto syncFailure = [&](const kq::Status &s) {
        progress.Finish();
        return Fail(io, kExitError,
                    QStringLiteral("%1: 无法把写入的职工存到磁盘，只有此前的 %2 行确已写入：%3")
                        .arg(path)
                        .arg(addedSynced)
                        .arg(s.error()));
    };
    // The editor warns before it cuts a text; the tool says so in the row's report.
    QString cuts;
    reg.SetCutAnnouncer([&cuts](const QString &warning) { cuts = warning.trimmed(); });
    // Adds are gathered into batches. Each EndBatch pushes them to disk, and only then do they
    // count as synced.
    reg.BeginBatch();
    CsvRow row;
    while (input.Next(row)) {
        // The announcer overwrites cuts on each warning, so it is cleared per row so that no
        // warning carries over to the next row.
        cuts.clear();
        kq::staff::StaffForm form;
        for (int box = 0; box < kq::staff::BoxCount; ++box)
            form[box] = input.IsWorkbook() ? row.fields[box] : RestoreFormula(row.fields[box]);
        RowReport line{row.line, {}, kq::StripSpaces(form[kq::staff::StaffNumberBox]), {}, {}};
        // Each add meets the rows added before it, so a number repeated within the file is refused
        // from its second row on.
        const kq::staff::EditResult result = reg.Add(form);
        switch (result.outcome) {
        case kq::staff::EditOutcome::Written:
            line.status = QStringLiteral("added");
            line.message = QStringLiteral("记录 %1").arg(reg.LastRecordNo());
            if (!cuts.isEmpty())
                line.message += u' ' + QString(cuts).replace(u'\n', u' ');
            ++added;
            break;
        case kq::staff::EditOutcome::Message:
            line.status = StatusOf(result);
            line.message = result.message;
            break;
        case kq::staff::EditOutcome::Beep:
            // The editor only beeps here; the tool has to say why.
            line.status = StatusOf(result);
            line.message = QStringLiteral("职工工号已在名册中（职工记录窗口鸣响拒绝）");
            break;
        case kq::staff::EditOutcome::Silent:
            line.status = StatusOf(result);
            line.message = QStringLiteral("工资级别超出 16 位整数的范围（职工记录窗口不写入也不提示）");
            break;
        case kq::staff::EditOutcome::Failed:
            // Earlier rows are pushed before stopping, so the count in the message, taken after
            // that push, is on disk.
            if (kq::Status s = reg.EndBatch(); !s)
                return syncFailure(s);
            progress.Finish();
            return Fail(io, kExitError,
                        QStringLiteral("%1:%2: 写入失败，此前的 %3 行已写入：%4")
                            .arg(path)
                            .arg(row.line)
                            .arg(added)
                            .arg(result.message));
        }
        // A spool failure is kept by the report and comes back from Emit.
        report.Add(line);
        // For example, pushes happen at rows 2000, 4000 and so on. If the push at 4000 fails, only
        // the adds counted at 2000 are reported as written.
        if (++rows % kRowsPerSync == 0) {
            if (kq::Status s = reg.EndBatch(); !s)
                return syncFailure(s);
            addedSynced = added;
            reg.BeginBatch();
        }
        progress.Step(rows);
    }
    if (kq::Status s = reg.EndBatch(); !s)
        return syncFailure(s);
    progress.Finish();
    reg.Close();
    // A change found on the second reading leaves the rows already added in place, and the message
    // gives how many.
    if (auto changed = input.Finish())
        return Fail(io, kExitError,
                    QStringLiteral("%1，此前的 %2 行已写入").arg(changed->message).arg(added));

    // Every row that was not added counts as refused, whatever its status.
    const qint64 refused = rows - added;
    const QString summary =
        options.dryRun
            ? QStringLiteral("检查 %1 行：可新增 %2，拒绝 %3（未写入）").arg(rows).arg(added).arg(refused)
            : QStringLiteral("导入 %1 行：新增 %2，拒绝 %3").arg(rows).arg(added).arg(refused);
    if (auto failure = report.Emit(io, path, summary,
                                   QJsonObject{{QStringLiteral("dry_run"), options.dryRun},
                                               {QStringLiteral("added"), added},
                                               {QStringLiteral("refused"), refused}}))
        return Fail(io, *failure);
    // Any refused row makes the exit code report findings rather than success.
    return refused ? kExitFindings : kExitOk;
}

int CmdStaffDelete(const Options &options, const ToolIo &io, Run &run)
{
    Home home;
    if (auto failure = run.OpenHome(home))
        return Fail(io, *failure);
    ImportReport report(options.format, false, QStringLiteral("deleted"));
    if (auto failure = report.Open())
        return Fail(io, *failure);
    qint64 argument = 0;
    // In this report each row's line is the argument's position, counted from 1, not a file line.
    for (const QString &number : options.positional) {
        ++argument;
        const kq::Result<int> deleted =
            kq::staff::DeleteStaffNumber(home.dataDir, number, QStringLiteral("staff delete"));
        if (deleted) {
            report.Add({argument,
                        QStringLiteral("deleted"),
                        kq::StripSpaces(number),
                        {},
                        QStringLiteral("记录 %1 已标记删除").arg(*deleted)});
        } else {
            // The register's own message tells why the number was refused.
            report.Add({argument, QStringLiteral("refused"), kq::StripSpaces(number), {}, deleted.error()});
        }
    }
    const qint64 refused = report.NotTaken();
    const qint64 done = report.Rows() - refused;
    // There is no input file, so the report's file name is left empty.
    if (auto failure =
            report.Emit(io, QString(),
                        QStringLiteral("标记删除 %1 名，未找到 %2 名；运行 kqctl compact 去掉已删除的记录")
                            .arg(done)
                            .arg(refused),
                        QJsonObject{{QStringLiteral("deleted"), done}, {QStringLiteral("refused"), refused}}))
        return Fail(io, *failure);
    return refused ? kExitFindings : kExitOk;
}

int CmdCompact(const Options &options, const ToolIo &io, Run &run)
{
    Home home;
    if (auto failure = run.OpenHome(home))
        return Fail(io, *failure);
    int before = 1;
    {
        kq::StaffFile staff(home.dataDir);
        if (kq::Status s = staff.OpenReadOnly(); !s)
            return Fail(io, kExitError, s.error());
        before = staff.LastRecordNo();
    }
    // The compaction returns the new last record number. With before at 120 and a result of 101,
    // the report shows 100 members and 19 removed.
    const kq::Result<int> compacted =
        kq::reg::CompactOpenRegister(*run.HeldRegister(), Today(options, io), before);
    if (!compacted)
        return Fail(io, kExitError, compacted.error());
    const int last = *compacted;
    const QJsonObject json{{QStringLiteral("members"), last - 1},
                           {QStringLiteral("last_record_no"), last},
                           {QStringLiteral("removed"), before - last}};
    // JSON is written on its own; every other format goes through the one-row table.
    if (options.format == Format::Json) {
        Write(io, RenderJson(json));
    } else {
        Table table;
        table.columns = {{QStringLiteral("members"), QStringLiteral("在册人数")},
                         {QStringLiteral("last_record_no"), QStringLiteral("最后记录号")},
                         {QStringLiteral("removed"), QStringLiteral("去掉的记录")}};
        table.rows.append({Cell::Int(last - 1), Cell::Int(last), Cell::Int(before - last)});
        Emit(io, options.format, table, json);
    }
    return kExitOk;
}

namespace {
struct PunchRow
{
    qint64 line = 0;
    QString number;
    QDate date;
    int seconds = 0;
    QString shown; // date and time as given, for the report
};

// A row of a punch file read, or what is wrong with it.
std::variant<PunchRow, QString> ReadPunchRow(const CsvRow &row)
{
    // Three fields are present here, because the field count is checked before this row check
    // runs.
    const std::optional<QDate> date = kq::staff::ParseTypedDate(row.fields[1]);
    if (!date)
        return QStringLiteral("日期无效：“%1”（应为 年-月-日）").arg(row.fields[1]);
    const std::optional<int> seconds = kq::ParseTimeOfDay(row.fields[2]);
    if (!seconds)
        return QStringLiteral("时间无效：“%1”（应为 时:分 或 时:分:秒）").arg(row.fields[2]);
    // The staff number is stripped of spaces, and the shown text pairs the parsed date with the
    // time as typed.
    return PunchRow{row.line, kq::StripSpaces(row.fields[0]), *date, *seconds,
                    QStringLiteral("%1 %2").arg(kq::ShortDate(*date), row.fields[2].trimmed())};
}

// A punch into a month the office has closed is refused as its row.
kq::Result<kq::PunchPlan> RefuseClosed(kq::Result<kq::PunchPlan> plan, const kq::reg::ClosedMonths &closed)
{
    // A failed plan passes through unchanged. A plan landing in a closed month becomes a
    // MonthClosed failure, which StatusOf reports as month_closed.
    if (plan)
        if (const kq::reg::ClosedMonth *c = closed.Find(plan->place.month))
            return kq::Result<kq::PunchPlan>::failure(kq::PunchError::MonthClosed,
                                                      kq::reg::ClosedRefusal(*c));
    return plan;
}

std::optional<QString> CheckPunchRow(const CsvRow &row)
{
    // The first reading checks only that the date and the time parse; the register's rules are met
    // in the later passes.
    const auto read = ReadPunchRow(row);
    if (const QString *refused = std::get_if<QString>(&read))
        return *refused;
    return std::nullopt;
}

// The writing pass of a punch import: every row filed as the terminal files
// its punches, and reported.
std::optional<Failure> WritePunches(ImportInput &input, const kq::staff::StaffNumberIndex &index,
                                    kq::StaffFile &staff, kq::AttendanceFile &attendance,
                                    kq::reg::Register &journal, const kq::Schedule &schedule, int cutoff,
                                    const QDate &today, const kq::reg::ClosedMonths &closed, const ToolIo &io,
                                    ImportReport &report, qint64 &recorded, qint64 &rows)
{
    const QString &path = input.Path();
    qint64 recordedSynced = 0;
    kq::AttendanceRecord buffer;
    Progress progress(io, QStringLiteral("导入打卡"), input.Rows());
    const auto syncFailure = [&](const kq::Status &s) {
        progress.Finish();
        return Failure{kExitError,
                       QStringLiteral("%1: 无法把写入的打卡存到磁盘，只有此前的 %2 次打卡确已写入：%3")
                           .arg(path)
                           .arg(recordedSynced)
                           .arg(s.error())};
    };
    // Syncs are deferred on both files and made every kRowsPerSync rows, and once more at the end.
    attendance.Raw().SetDeferredSync(true);
    journal.DeferJournalSync(true);
    // The journal's lines go to the disk before the records they describe.
    const auto syncBoth = [&]() -> kq::Status {
        if (kq::Status s = journal.SyncJournal(); !s)
            return s;
        return SyncIfWritten(attendance.Raw());
    };
    CsvRow csvRow;
    while (input.Next(csvRow)) {
        // Every row Next gives has passed CheckPunchRow again, so the PunchRow alternative is
        // always held.
        const PunchRow p = std::get<PunchRow>(ReadPunchRow(csvRow));
        RowReport line{p.line, {}, p.number, p.shown, {}};
        // Each plan is checked against the live attendance file, so rows written earlier in this
        // pass count for later ones.
        const kq::Result<kq::PunchPlan> plan = RefuseClosed(
            kq::CheckPunch(index, staff, attendance, schedule, cutoff, p.number, p.date, p.seconds, today),
            closed);
        if (!plan) {
            line.status = StatusOf(plan.code());
            line.message = plan.error();
        } else {
            const kq::PunchKind &kind = plan->kind;
            const kq::DayPlace &place = plan->place;
            // The journal line is written first. If the record's write then fails, that line is
            // withdrawn.
            const auto journaled = [&](int recordNo, const kq::AttendanceRecord &record, std::int32_t before,
                                       std::int32_t after) {
                const kq::Result<qint64> seq = journal.JournalChange(
                    kq::journal::DayWordChange(QStringLiteral("punch"), p.number, place.month.year,
                                               place.month.index, place.position, p.date, before, after));
                if (!seq)
                    return kq::Status::failure(seq.error());
                kq::Status written = attendance.Write(recordNo, record);
                if (!written)
                    journal.WithdrawChange(*seq);
                return written;
            };
            const kq::Result<kq::PunchResult> punch =
                kq::RecordPunch(attendance, buffer, plan->member.attendanceRecord, place, kind, journaled);
            if (!punch) {
                // Punches already made are pushed to disk before stopping, so the count in the
                // message is on disk.
                if (kq::Status s = syncBoth(); !s)
                    return syncFailure(s);
                progress.Finish();
                return Failure{kExitError, QStringLiteral("%1:%2: 写入失败，此前的 %3 次打卡已写入：%4")
                                               .arg(path)
                                               .arg(p.line)
                                               .arg(recorded)
                                               .arg(punch.error())};
            }
            // The detail shown in the report gains the kind of punch that was planned.
            line.detail += u' ' + kind.text;
            if (*punch == kq::PunchResult::Recorded) {
                line.status = QStringLiteral("ok");
                line.message = QStringLiteral("%1年%2月第 %3 天")
                                   .arg(place.month.year)
                                   .arg(place.month.index)
                                   .arg(place.position);
                ++recorded;
            } else {
                line.status = QStringLiteral("duplicate");
                line.message = QStringLiteral("当天已有%1").arg(kind.text);
            }
        }
        report.Add(line);
        // Every kRowsPerSync rows, both files are pushed to disk, and only then is recordedSynced
        // advanced.
        if (++rows % kRowsPerSync == 0) {
            if (kq::Status s = syncBoth(); !s)
                return syncFailure(s);
            recordedSynced = recorded;
        }
        progress.Step(rows);
    }
    if (kq::Status s = syncBoth(); !s)
        return syncFailure(s);
    attendance.Raw().SetDeferredSync(false);
    progress.Finish();
    // A change found during writing leaves the punches already written in place, and the message
    // gives their count.
    if (auto changed = input.Finish())
        return Failure{kExitError,
                       QStringLiteral("%1，此前的 %2 次打卡已写入").arg(changed->message).arg(recorded)};
    return std::nullopt;
}

} // namespace

int CmdPunchImport(const Options &options, const ToolIo &io, Run &run)
{
    const QString path = options.positional[0];
    // A punch file has three columns: staff number, date and time.
    ImportInput input(path, {QStringLiteral("职工工号"), QStringLiteral("日期"), QStringLiteral("时间")},
                      {QStringLiteral("staff_number"), QStringLiteral("date"), QStringLiteral("time")});
    // The first reading checks the field counts and that each date and time parses.
    if (auto failure = input.Check(CheckPunchRow))
        return Fail(io, *failure);
    Home home;
    // The home directory is opened here to read the settings and the schedule, in a dry run as
    // well.
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    if (auto failure = RequireCutoff(home))
        return Fail(io, *failure);
    const kq::Result<kq::Schedule> schedule = kq::LoadSchedule(home.sys);
    if (!schedule)
        return Fail(io, kExitError,
                    QStringLiteral("%1：%2").arg(kq::SysParamPath(home.programDir), schedule.error()));
    // A dry run only checks that the register is present and sound; a real import opens it through
    // run.
    if (options.dryRun) {
        if (auto failure = RequireRegisterFiles(home))
            return Fail(io, *failure);
        // A dry run meets the refusal the real import would meet.
        if (kq::Status s = kq::reg::RequireSoundRegister(home.dataDir); !s)
            return Fail(io, kExitError, s.error());
    } else if (auto failure = run.OpenHome(home)) {
        return Fail(io, *failure);
    }
    kq::StaffFile staff(home.dataDir);
    if (kq::Status s = staff.OpenReadOnly(); !s)
        return Fail(io, kExitError, s.error());
    kq::AttendanceFile attendance(home.dataDir);
    if (!QFileInfo::exists(kq::AttendanceFile::PathIn(home.dataDir)))
        return Fail(io, kExitError,
                    QStringLiteral("%1：文件不存在").arg(kq::AttendanceFile::PathIn(home.dataDir)));
    // A dry run opens the attendance file read-only, since nothing is written to it.
    if (kq::Status s = options.dryRun ? attendance.OpenReadOnly() : attendance.Open(); !s)
        return Fail(io, kExitError, s.error());
    ImportReport report(options.format, true, QStringLiteral("ok"));
    if (auto failure = report.Open())
        return Fail(io, *failure);
    kq::staff::StaffNumberIndex index;
    // The index covers every staff record up to the last record number.
    index.Build(staff, staff.LastRecordNo());
    const int cutoff = home.sys.cutoffDay;
    const QDate today = Today(options, io);
    // The months the office has closed take no punch; a list that does not
    // read stops the import, as a damaged register does.
    const kq::Result<kq::reg::ClosedMonths> closed = kq::reg::ReadClosedMonths(home.dataDir);
    if (!closed)
        return Fail(io, kExitError, closed.error());

    // Every row played through first without writing: the yearly copies of
    // the attendance file the import makes are known before the first one
    // is, and a dry run reports from this pass alone.
    kq::PunchRehearsal rehearsal(attendance);
    qint64 recorded = 0;
    qint64 rows = 0;
    // This is the second reading of the input.
    if (auto failure = input.Rewind())
        return Fail(io, *failure);
    {
        Progress progress(io, QStringLiteral("检查打卡"), input.Rows());
        CsvRow csvRow;
        while (input.Next(csvRow)) {
            const PunchRow p = std::get<PunchRow>(ReadPunchRow(csvRow));
            RowReport line{p.line, {}, p.number, p.shown, {}};
            const kq::Result<kq::PunchPlan> plan =
                RefuseClosed(kq::CheckPunch(index, staff, attendance, *schedule, cutoff, p.number, p.date,
                                            p.seconds, today),
                             *closed);
            if (!plan) {
                line.status = StatusOf(plan.code());
                line.message = plan.error();
            } else {
                // The rehearsal plays each plan without writing, so later rows see the effect of
                // earlier ones.
                const kq::Result<kq::PunchResult> played = rehearsal.Play(*plan);
                line.detail += u' ' + plan->kind.text;
                if (!played) {
                    line.status = StatusOf(played.code());
                    line.message = played.error();
                } else if (*played == kq::PunchResult::Recorded) {
                    line.status = QStringLiteral("ok");
                    line.message = QStringLiteral("%1年%2月第 %3 天")
                                       .arg(plan->place.month.year)
                                       .arg(plan->place.month.index)
                                       .arg(plan->place.position);
                    ++recorded;
                } else {
                    line.status = QStringLiteral("duplicate");
                    line.message = QStringLiteral("当天已有%1").arg(plan->kind.text);
                }
            }
            // Only a dry run reports from this pass; a real import reports from WritePunches, so
            // no row is reported twice.
            if (options.dryRun)
                report.Add(line);
            progress.Step(++rows);
        }
    }
    // A change found during the rehearsal stops the import before anything is written.
    if (auto changed = input.Finish())
        return Fail(io, *changed);
    QStringList archives;
    for (const int year : rehearsal.ArchiveYears())
        archives.append(QFileInfo(kq::AttendanceFile::ArchivePathIn(home.dataDir, year)).fileName());

    if (!options.dryRun) {
        // The counts are reset because WritePunches counts afresh on the third reading.
        recorded = 0;
        rows = 0;
        if (auto failure = input.Rewind())
            return Fail(io, *failure);
        kq::reg::Register *held = run.HeldRegister();
        Q_ASSERT(held);
        if (auto failure = WritePunches(input, index, staff, attendance, *held, *schedule, cutoff, today,
                                        *closed, io, report, recorded, rows))
            return Fail(io, *failure);
    }

    // Rows not recorded include the duplicates. For example, 10 rows with 7 recorded and 2
    // duplicates leave 1 refused.
    const qint64 notTaken = rows - recorded;
    const qint64 duplicates = report.Count(QStringLiteral("duplicate"));
    QString summary = options.dryRun
                          ? QStringLiteral("检查 %1 行：可登记 %2，重复 %3，其他未登记 %4（未写入）")
                          : QStringLiteral("导入 %1 行：登记 %2，重复 %3，其他未登记 %4");
    summary = summary.arg(rows).arg(recorded).arg(duplicates).arg(notTaken - duplicates);
    // The yearly attendance files come from the rehearsal, so a real import names them as well.
    if (!archives.isEmpty())
        summary += (options.dryRun ? QStringLiteral("；将新建年度考勤文件 %1 个：%2")
                                   : QStringLiteral("；新建年度考勤文件 %1 个：%2"))
                       .arg(archives.size())
                       .arg(archives.join(QStringLiteral("、")));
    if (auto failure =
            report.Emit(io, path, summary,
                        QJsonObject{{QStringLiteral("dry_run"), options.dryRun},
                                    {QStringLiteral("recorded"), recorded},
                                    {QStringLiteral("duplicate"), duplicates},
                                    {QStringLiteral("refused"), notTaken - duplicates},
                                    {QStringLiteral("archives"), QJsonArray::fromStringList(archives)}}))
        return Fail(io, *failure);
    // Duplicates are what a repeated import is meant to meet.
    return notTaken - duplicates ? kExitFindings : kExitOk;
}

} // namespace kqctl
