// The commands that write: staff import, staff delete, compact, punch import.
// Every rule is the staff editor's or the clock-in terminal's own code.
#include "Csv.h"
#include "Progress.h"
#include "Tool.h"

#include "core/records/Attendance.h"
#include "core/records/Calendar.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/staff/Compaction.h"
#include "core/staff/RegisterGuard.h"
#include "core/staff/StaffForm.h"
#include "core/staff/StaffRegister.h"
#include "core/terminal/Punch.h"
#include "core/terminal/Schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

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
    return file.hasUnsyncedWrites() ? file.sync() : kq::Status{};
}

// One input row's fate.
struct RowReport
{
    qint64 line = 0;
    QString status; // stable English name
    QString staffNumber;
    QString detail; // what the punch was, for punches
    QString message;
};

std::optional<Failure> ReadCsvFile(const QString &path, std::vector<CsvRow> &rows)
{
    QFile file(path);
    if (!file.exists())
        return Failure{kExitError, QStringLiteral("%1：文件不存在").arg(path)};
    if (!file.open(QIODevice::ReadOnly))
        return Failure{kExitError, QStringLiteral("%1：无法读取：%2").arg(path, file.errorString())};
    if (const auto error = ReadCsv(file, rows))
        return Failure{kExitError,
                       QStringLiteral("%1:%2: %3").arg(path).arg(error->line).arg(error->message)};
    return std::nullopt;
}

// Drops a first row that is the heading, in Chinese as the export writes it
// or in the JSON keys; any other first row is data.
void DropHeading(std::vector<CsvRow> &rows, const QStringList &captions, const QStringList &keys)
{
    if (rows.empty())
        return;
    QStringList first = rows.front().fields;
    for (QString &f : first)
        f = f.trimmed();
    if (first == captions || first == keys)
        rows.erase(rows.begin());
}

std::optional<Failure> RequireColumns(const QString &path, const std::vector<CsvRow> &rows, qsizetype columns)
{
    for (const CsvRow &row : rows) {
        if (row.fields.size() != columns)
            return Failure{kExitError, QStringLiteral("%1:%2: 应有 %3 列，实有 %4 列")
                                           .arg(path)
                                           .arg(row.line)
                                           .arg(columns)
                                           .arg(row.fields.size())};
    }
    return std::nullopt;
}

// The report of an import: every row in CSV and JSON, the rows that were
// not taken in a table, and the counts.
void EmitReport(const ToolIo &io, const Options &options, const QString &file,
                const std::vector<RowReport> &reports, bool withDetail, const QString &okStatus,
                const QString &summary, QJsonObject json)
{
    Table table;
    table.columns = {{QStringLiteral("line"), QStringLiteral("行")},
                     {QStringLiteral("status"), QStringLiteral("结果")},
                     {QStringLiteral("staff_number"), QStringLiteral("职工工号")}};
    if (withDetail)
        table.columns.append({QStringLiteral("punch"), QStringLiteral("打卡")});
    table.columns.append({QStringLiteral("message"), QStringLiteral("说明")});
    Table refused{table.columns, {}};
    qint64 notTaken = 0;
    for (const RowReport &r : reports) {
        QList<Cell> cells{Cell::Int(r.line), Cell::Text(r.status), Cell::Text(r.staffNumber)};
        if (withDetail)
            cells.append(r.detail.isEmpty() ? Cell::Null() : Cell::Text(r.detail));
        cells.append(Cell::Text(r.message));
        table.rows.append(cells);
        if (r.status != okStatus) {
            refused.rows.append(cells);
            ++notTaken;
        }
    }
    json.insert(QStringLiteral("file"), file);
    json.insert(QStringLiteral("rows"), RowsToJson(table));
    if (options.format == Format::Table)
        Write(io, notTaken ? RenderText(refused, {}, {summary}) : (summary + u'\n').toUtf8());
    else
        Emit(io, options.format, table, json);
}

QString StatusOfMessage(const QString &message)
{
    if (message == kq::staff::kMsgNameRequired)
        return QStringLiteral("name_required");
    if (message == kq::staff::kMsgNumberRequired)
        return QStringLiteral("number_required");
    if (message == kq::staff::kMsgAddBadDate)
        return QStringLiteral("bad_date");
    if (message == kq::staff::kMsgRegisterFull)
        return QStringLiteral("register_full");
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
    if (!QFile::copy(staff, kq::StaffFile::PathIn(scratch.path())))
        return Failure{kExitError, QStringLiteral("无法复制 %1 到临时目录").arg(staff)};
    QFile::setPermissions(kq::StaffFile::PathIn(scratch.path()), QFile::ReadOwner | QFile::WriteOwner);
    return std::nullopt;
}

// Both files of the register must be there: a writer never starts a fresh
// one beside the other's members.
std::optional<Failure> RequireRegisterFiles(const Home &home)
{
    for (const QString &path :
         {kq::StaffFile::PathIn(home.dataDir), kq::AttendanceFile::PathIn(home.dataDir)}) {
        if (!QFileInfo::exists(path))
            return Failure{kExitError, QStringLiteral("%1：文件不存在").arg(path)};
    }
    return std::nullopt;
}

// The data directory's lock (other program directories may name the same
// data), then the register's structure: nothing is written onto a damaged
// register.
std::optional<Failure> GuardData(const Home &home, std::optional<kq::staff::DataLock> &dataLock)
{
    if (auto failure = RequireRegisterFiles(home))
        return failure;
    dataLock.emplace(home.dataDir);
    if (auto failure = TakeDataLock(*dataLock))
        return failure;
    if (kq::Status s = kq::staff::PrepareDataForWriting(home.dataDir); !s)
        return Failure{kExitError, s.error()};
    return std::nullopt;
}

// A defined home whose program directory the program does not hold and
// whose data no other writer holds, locked for as long as the locks live,
// with a sound register.
std::optional<Failure> OpenHomeLocked(const Options &options, Home &home,
                                      std::optional<kq::InstanceLock> &lock,
                                      std::optional<kq::staff::DataLock> &dataLock)
{
    if (auto failure = OpenHome(options.home, home))
        return failure;
    lock.emplace(home.programDir);
    if (auto failure = TakeProgramLock(*lock))
        return failure;
    return GuardData(home, dataLock);
}

} // namespace

int CmdStaffImport(const Options &options, const ToolIo &io)
{
    const QString path = options.positional[0];
    std::vector<CsvRow> rows;
    if (auto failure = ReadCsvFile(path, rows))
        return Fail(io, *failure);
    DropHeading(rows, kq::StaffBoxCaptions(), kq::StaffBoxKeys());
    if (auto failure = RequireColumns(path, rows, kq::staff::BoxCount))
        return Fail(io, *failure);

    Home home;
    std::optional<kq::InstanceLock> lock;
    std::optional<kq::staff::DataLock> dataLock;
    QTemporaryDir scratch;
    QString target;
    if (options.dryRun) {
        if (auto failure = OpenHome(options.home, home))
            return Fail(io, *failure);
        if (auto failure = RequireRegisterFiles(home))
            return Fail(io, *failure);
        // A dry run meets the refusal the real import would meet.
        if (kq::Status s = kq::staff::RequireSoundRegister(home.dataDir); !s)
            return Fail(io, kExitError, s.error());
        if (auto failure = MakeScratchCopy(home.dataDir, scratch))
            return Fail(io, *failure);
        target = scratch.path();
    } else {
        if (auto failure = OpenHomeLocked(options, home, lock, dataLock))
            return Fail(io, *failure);
        if (auto unstamped = StampBeforeWriting(home, Today(options, io)))
            return Fail(io, *unstamped);
        target = home.dataDir;
    }
    kq::staff::StaffRegister reg(target);
    // The scratch copy has the staff file alone; its original was checked.
    if (kq::Status s = reg.Open(!options.dryRun); !s)
        return Fail(io, kExitError, s.error());

    std::vector<RowReport> reports;
    reports.reserve(rows.size());
    qint64 added = 0;
    Progress progress(io, options.dryRun ? QStringLiteral("检查职工") : QStringLiteral("导入职工"),
                      static_cast<qint64>(rows.size()));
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
    reg.BeginBatch();
    for (const CsvRow &row : rows) {
        cuts.clear();
        kq::staff::StaffForm form;
        for (int box = 0; box < kq::staff::BoxCount; ++box)
            form[box] = RestoreFormula(row.fields[box]);
        RowReport report{row.line, {}, kq::StripSpaces(form[kq::staff::StaffNumberBox]), {}, {}};
        const kq::staff::EditResult result = reg.Add(form);
        switch (result.outcome) {
        case kq::staff::EditOutcome::Written:
            report.status = QStringLiteral("added");
            report.message = QStringLiteral("记录 %1").arg(reg.LastRecordNo());
            if (!cuts.isEmpty())
                report.message += u' ' + QString(cuts).replace(u'\n', u' ');
            ++added;
            break;
        case kq::staff::EditOutcome::Message:
            report.status = StatusOfMessage(result.message);
            report.message = result.message;
            break;
        case kq::staff::EditOutcome::Beep:
            // The editor only beeps here; the tool has to say why.
            report.status = QStringLiteral("duplicate");
            report.message = QStringLiteral("职工工号已在名册中（职工记录窗口鸣响拒绝）");
            break;
        case kq::staff::EditOutcome::Silent:
            report.status = QStringLiteral("bad_wage_grade");
            report.message = QStringLiteral("工资级别超出 16 位整数的范围（职工记录窗口不写入也不提示）");
            break;
        case kq::staff::EditOutcome::Failed:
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
        reports.push_back(report);
        if (static_cast<qint64>(reports.size()) % kRowsPerSync == 0) {
            if (kq::Status s = reg.EndBatch(); !s)
                return syncFailure(s);
            addedSynced = added;
            reg.BeginBatch();
        }
        progress.Step(static_cast<qint64>(reports.size()));
    }
    if (kq::Status s = reg.EndBatch(); !s)
        return syncFailure(s);
    progress.Finish();
    reg.Close();

    const qint64 refused = static_cast<qint64>(reports.size()) - added;
    const QString summary =
        options.dryRun
            ? QStringLiteral("检查 %1 行：可新增 %2，拒绝 %3（未写入）")
                  .arg(reports.size())
                  .arg(added)
                  .arg(refused)
            : QStringLiteral("导入 %1 行：新增 %2，拒绝 %3").arg(reports.size()).arg(added).arg(refused);
    EmitReport(io, options, path, reports, false, QStringLiteral("added"), summary,
               QJsonObject{{QStringLiteral("dry_run"), options.dryRun},
                           {QStringLiteral("added"), added},
                           {QStringLiteral("refused"), refused}});
    return refused ? kExitFindings : kExitOk;
}

int CmdStaffDelete(const Options &options, const ToolIo &io)
{
    Home home;
    std::optional<kq::InstanceLock> lock;
    std::optional<kq::staff::DataLock> dataLock;
    if (auto failure = OpenHomeLocked(options, home, lock, dataLock))
        return Fail(io, *failure);
    if (auto failure = StampBeforeWriting(home, Today(options, io)))
        return Fail(io, *failure);
    std::vector<RowReport> reports;
    qint64 refused = 0;
    qint64 argument = 0;
    for (const QString &number : options.positional) {
        ++argument;
        const kq::Result<int> deleted = kq::staff::DeleteStaffNumber(home.dataDir, number);
        if (deleted) {
            reports.push_back({argument,
                               QStringLiteral("deleted"),
                               kq::StripSpaces(number),
                               {},
                               QStringLiteral("记录 %1 已标记删除").arg(*deleted)});
        } else {
            reports.push_back(
                {argument, QStringLiteral("refused"), kq::StripSpaces(number), {}, deleted.error()});
            ++refused;
        }
    }
    const qint64 done = static_cast<qint64>(reports.size()) - refused;
    EmitReport(io, options, QString(), reports, false, QStringLiteral("deleted"),
               QStringLiteral("标记删除 %1 名，未找到 %2 名；运行 kqctl compact 去掉已删除的记录")
                   .arg(done)
                   .arg(refused),
               QJsonObject{{QStringLiteral("deleted"), done}, {QStringLiteral("refused"), refused}});
    return refused ? kExitFindings : kExitOk;
}

int CmdCompact(const Options &options, const ToolIo &io)
{
    Home home;
    std::optional<kq::InstanceLock> lock;
    std::optional<kq::staff::DataLock> dataLock;
    if (auto failure = OpenHomeLocked(options, home, lock, dataLock))
        return Fail(io, *failure);
    if (auto failure = StampBeforeWriting(home, Today(options, io)))
        return Fail(io, *failure);
    int before = 1;
    {
        kq::StaffFile staff(home.dataDir);
        if (kq::Status s = staff.openReadOnly(); !s)
            return Fail(io, kExitError, s.error());
        before = staff.LastRecordNo();
    }
    const kq::Result<int> compacted = kq::staff::CompactRegister(home.dataDir, Today(options, io), before);
    if (!compacted)
        return Fail(io, kExitError, compacted.error());
    const int last = *compacted;
    const QJsonObject json{{QStringLiteral("members"), last - 1},
                           {QStringLiteral("last_record_no"), last},
                           {QStringLiteral("removed"), before - last}};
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

std::optional<Failure> ReadPunchRows(const QString &path, std::vector<PunchRow> &punches)
{
    std::vector<CsvRow> rows;
    if (auto failure = ReadCsvFile(path, rows))
        return failure;
    DropHeading(rows, {QStringLiteral("职工工号"), QStringLiteral("日期"), QStringLiteral("时间")},
                {QStringLiteral("staff_number"), QStringLiteral("date"), QStringLiteral("time")});
    if (auto failure = RequireColumns(path, rows, 3))
        return failure;
    punches.reserve(rows.size());
    for (const CsvRow &row : rows) {
        const std::optional<QDate> date = kq::staff::ParseTypedDate(row.fields[1]);
        if (!date)
            return Failure{kExitError, QStringLiteral("%1:%2: 日期无效：“%3”（应为 年-月-日）")
                                           .arg(path)
                                           .arg(row.line)
                                           .arg(row.fields[1])};
        const std::optional<int> seconds = kq::ParseTimeOfDay(row.fields[2]);
        if (!seconds)
            return Failure{kExitError, QStringLiteral("%1:%2: 时间无效：“%3”（应为 时:分 或 时:分:秒）")
                                           .arg(path)
                                           .arg(row.line)
                                           .arg(row.fields[2])};
        punches.push_back({row.line, kq::StripSpaces(row.fields[0]), *date, *seconds,
                           QStringLiteral("%1 %2").arg(kq::ShortDate(*date), row.fields[2].trimmed())});
    }
    return std::nullopt;
}

// The terminal's lookup of a typed number (the first record from 2 with that
// number), answered from one pass over the register instead of one per row.
QHash<QString, int> IndexRegister(const kq::StaffFile &staff, int last)
{
    QHash<QString, int> index;
    index.reserve(last);
    for (int n = 2; n <= last; ++n) {
        const QString key = staff.Read(n).Key();
        if (!key.isEmpty() && !index.contains(key))
            index.insert(key, n);
    }
    return index;
}
} // namespace

int CmdPunchImport(const Options &options, const ToolIo &io)
{
    const QString path = options.positional[0];
    std::vector<PunchRow> punches;
    if (auto failure = ReadPunchRows(path, punches))
        return Fail(io, *failure);
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    if (auto failure = RequireCutoff(home))
        return Fail(io, *failure);
    const kq::Result<kq::Schedule> schedule = kq::LoadSchedule(home.sys);
    if (!schedule)
        return Fail(io, kExitError,
                    QStringLiteral("%1：%2").arg(kq::SysParamPath(home.programDir), schedule.error()));
    std::optional<kq::InstanceLock> lock;
    std::optional<kq::staff::DataLock> dataLock;
    if (auto failure = OpenHomeLocked(options, home, lock, dataLock))
        return Fail(io, *failure);
    if (auto failure = StampBeforeWriting(home, Today(options, io)))
        return Fail(io, *failure);
    kq::StaffFile staff(home.dataDir);
    if (kq::Status s = staff.openReadOnly(); !s)
        return Fail(io, kExitError, s.error());
    kq::AttendanceFile attendance(home.dataDir);
    if (!QFileInfo::exists(kq::AttendanceFile::PathIn(home.dataDir)))
        return Fail(io, kExitError,
                    QStringLiteral("%1：文件不存在").arg(kq::AttendanceFile::PathIn(home.dataDir)));
    if (kq::Status s = attendance.open(); !s)
        return Fail(io, kExitError, s.error());
    const QHash<QString, int> index = IndexRegister(staff, staff.LastRecordNo());
    const int cutoff = home.sys.cutoffDay;
    const QDate today = Today(options, io);

    std::vector<RowReport> reports;
    reports.reserve(punches.size());
    qint64 recorded = 0;
    qint64 recordedSynced = 0;
    kq::AttendanceRecord buffer;
    Progress progress(io, QStringLiteral("导入打卡"), static_cast<qint64>(punches.size()));
    const auto syncFailure = [&](const kq::Status &s) {
        progress.Finish();
        return Fail(io, kExitError,
                    QStringLiteral("%1: 无法把写入的打卡存到磁盘，只有此前的 %2 次打卡确已写入：%3")
                        .arg(path)
                        .arg(recordedSynced)
                        .arg(s.error()));
    };
    attendance.raw().setDeferredSync(true);
    for (const PunchRow &p : punches) {
        RowReport report{p.line, {}, p.number, p.shown, {}};
        const auto found = index.constFind(p.number);
        const std::optional<kq::PunchKind> kind = kq::ClassifyNow(*schedule, p.seconds);
        const kq::DayPlace place = kq::PlaceOf(p.date, cutoff);
        // The terminal takes at most 10 characters, the attendance key's width.
        if (p.number.isEmpty() || p.number.size() > 10 || p.number == kq::kDeletedMark ||
            found == index.cend()) {
            report.status = QStringLiteral("unknown_staff");
            report.message = QStringLiteral("没有这个职工工号");
        } else if (const int pair = staff.Read(*found).recordNo; pair < 2) {
            report.status = QStringLiteral("unknown_staff");
            report.message =
                QStringLiteral("职工记录 %1 没有配对的考勤记录（RecordNo %2）").arg(*found).arg(pair);
        } else if (!kind) {
            report.status = QStringLiteral("outside_window");
            report.message = QStringLiteral("不在任何打卡时段内");
        } else if (today.isValid() && p.date > today) {
            // A month of a later year would push this year's month aside.
            report.status = QStringLiteral("future_date");
            report.message = QStringLiteral("日期在今天（%1）之后").arg(kq::ShortDate(today));
        } else if (const int stamped = attendance.Read(pair).YearOf(place.month.index);
                   stamped > place.month.year) {
            // Writing would archive and clear the newer year's month.
            report.status = QStringLiteral("superseded");
            report.message = QStringLiteral("%1月的考勤已记为 %2 年，不再写入 %3 年的打卡")
                                 .arg(place.month.index)
                                 .arg(stamped)
                                 .arg(place.month.year);
        } else {
            const kq::Result<kq::PunchResult> punch = kq::RecordPunch(attendance, buffer, pair, place, *kind);
            if (!punch) {
                if (kq::Status s = SyncIfWritten(attendance.raw()); !s)
                    return syncFailure(s);
                progress.Finish();
                return Fail(io, kExitError,
                            QStringLiteral("%1:%2: 写入失败，此前的 %3 次打卡已写入：%4")
                                .arg(path)
                                .arg(p.line)
                                .arg(recorded)
                                .arg(punch.error()));
            }
            report.detail += u' ' + kind->text;
            if (*punch == kq::PunchResult::Recorded) {
                report.status = QStringLiteral("ok");
                report.message = QStringLiteral("%1年%2月第 %3 天")
                                     .arg(place.month.year)
                                     .arg(place.month.index)
                                     .arg(place.position);
                ++recorded;
            } else {
                report.status = QStringLiteral("duplicate");
                report.message = QStringLiteral("当天已有%1").arg(kind->text);
            }
        }
        reports.push_back(report);
        if (static_cast<qint64>(reports.size()) % kRowsPerSync == 0) {
            if (kq::Status s = SyncIfWritten(attendance.raw()); !s)
                return syncFailure(s);
            recordedSynced = recorded;
        }
        progress.Step(static_cast<qint64>(reports.size()));
    }
    if (kq::Status s = SyncIfWritten(attendance.raw()); !s)
        return syncFailure(s);
    attendance.raw().setDeferredSync(false);
    progress.Finish();

    const qint64 notTaken = static_cast<qint64>(reports.size()) - recorded;
    qint64 duplicates = 0;
    for (const RowReport &r : reports)
        duplicates += r.status == QStringLiteral("duplicate") ? 1 : 0;
    EmitReport(io, options, path, reports, true, QStringLiteral("ok"),
               QStringLiteral("导入 %1 行：登记 %2，重复 %3，其他未登记 %4")
                   .arg(reports.size())
                   .arg(recorded)
                   .arg(duplicates)
                   .arg(notTaken - duplicates),
               QJsonObject{{QStringLiteral("recorded"), recorded},
                           {QStringLiteral("duplicate"), duplicates},
                           {QStringLiteral("refused"), notTaken - duplicates}});
    // Duplicates are what a repeated import is meant to meet.
    return notTaken - duplicates ? kExitFindings : kExitOk;
}

} // namespace kqctl
