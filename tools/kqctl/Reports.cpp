// The read commands: decode, month, summary, staff list and staff export.
#include "Tool.h"

#include "core/journal/Journal.h"
#include "core/processing/MonthDays.h"
#include "core/records/Attendance.h"
#include "core/records/BlockReader.h"
#include "core/records/Calendar.h"
#include "core/records/DayStatus.h"
#include "core/records/FieldCatalogue.h"
#include "core/records/Remarks.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/records/WholeFile.h"
#include "core/register/ClosedMonths.h"
#include "core/register/Compaction.h"
#include "core/register/CompactionRecovery.h"
#include "core/register/RestoreSwitch.h"
#include "core/shell/Installation.h"
#include "core/shell/Session.h"
#include "core/shell/Startup.h"
#include "core/staff/StaffForm.h"
#include "core/summary/Detail.h"
#include "core/summary/Summary.h"
#include "core/summary/SummaryCsv.h"
#include "export/DetailExport.h"
#include "export/SummaryExport.h"
#include "export/TextWorkbook.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

namespace {
// The twelve outputs of the decoder, in their order.
const char16_t *const kFlagHeaders[] = {u"上午上班", u"上午迟到", u"上午下班",     u"上午早退",
                                        u"下午上班", u"下午迟到", u"下午下班",     u"下午早退",
                                        u"上午缺勤", u"下午缺勤", u"上午空缺次数", u"下午空缺次数"};
// Parallel to kFlagHeaders; index i is the decoder's flag i + 1, as CmdDecode reads them.
const char *const kFlagKeys[] = {"morning_on",       "morning_late",    "morning_off",
                                 "morning_early",    "afternoon_on",    "afternoon_late",
                                 "afternoon_off",    "afternoon_early", "morning_absent",
                                 "afternoon_absent", "morning_missing", "afternoon_missing"};

QString Chinese(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QJsonValue NumberJson(double value)
{
    // -0.0 compares equal to 0, so a negative zero is written as 0 and never as -0 in JSON.
    return QJsonValue(value == 0 ? 0.0 : value);
}

// Text fields without their space (or zero) fill at the end; what was typed
// in front stays.
QString Field(const QString &text)
{
    // Trims from the end only: any code unit at or below 32 (space, NUL, control characters) goes.
    // For example, "  ab" followed by two NULs becomes "  ab".
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 32)
        --end;
    return text.left(end);
}

// A staff field's column: its key and its caption.
Column ColumnOf(const kq::StaffField &field)
{
    return {field.Key(), field.Caption()};
}

// The five counts and the rate, as cells and as JSON.
QList<Cell> TotalsCells(const std::optional<kq::MonthTotals> &totals)
{
    // Six empty cells, one per column of kTotalsColumns, so rows without totals keep their width.
    if (!totals)
        return {Cell::Null(), Cell::Null(), Cell::Null(), Cell::Null(), Cell::Null(), Cell::Null()};
    // Counts are right-aligned numeric cells; the text comes from NumberText and the JSON from
    // NumberJson.
    const auto count = [](double v) { return Cell::Shown(kq::NumberText(v), NumberJson(v), true); };
    // The rate can be absent; its JSON is then null while its text is whatever RateText gives.
    const std::optional<double> rate = kq::AttendanceRate(*totals);
    return {
        count(totals->normal),
        count(totals->late),
        count(totals->early),
        count(totals->vacancy),
        count(totals->absence),
        Cell::Shown(kq::RateText(*totals), rate ? QJsonValue(*rate) : QJsonValue(QJsonValue::Null), true)};
}

// The counts and the rate under the headings the summary's listing and
// sheet give them.
const QList<Column> kTotalsColumns = [] {
    // These keys pair by position with the summary headings after the first three; value(i) gives
    // an empty heading if there are fewer headings.
    const QStringList keys = {QStringLiteral("normal"),  QStringLiteral("late"),    QStringLiteral("early"),
                              QStringLiteral("vacancy"), QStringLiteral("absence"), QStringLiteral("rate")};
    const QStringList headings = kq::SummaryHeadings().mid(3);
    QList<Column> columns;
    for (qsizetype i = 0; i < keys.size(); ++i)
        columns.append({keys[i], headings.value(i)});
    return columns;
}();

QJsonObject TotalsJson(const kq::MonthTotals &totals)
{
    // A one-row table, so RowsToJson gives exactly one object, keyed like every other totals row.
    Table t{kTotalsColumns, {TotalsCells(totals)}};
    return RowsToJson(t).first().toObject();
}

// attendance and remarks stay null, and rest default, when OpenData is called without attendance.
struct OpenFiles
{
    std::unique_ptr<kq::StaffFile> staff;
    std::unique_ptr<kq::AttendanceFile> attendance;
    std::unique_ptr<kq::RemarksFile> remarks;
    kq::RestDayRule rest;
};

// Opens the files for reading only; a missing remarks file reads as empty.
std::optional<Failure> OpenData(const Home &home, OpenFiles &files, bool withAttendance)
{
    // Half switched, the new staff file would be read beside the old
    // attendance file: every figure would belong to someone else.
    if (kq::reg::CompactionHalfDone(home.dataDir))
        return Failure{kExitError, QStringLiteral("%1：员工文件整理（压缩）被中断，尚未完成（%2）；"
                                                  "运行 kqctl repair --apply 或任一写入命令完成它后再读")
                                       .arg(home.dataDir, kq::reg::CompactionMarkerIn(home.dataDir))};
    // A restore left half done is refused for the same reason: the two files could come from
    // different backups.
    if (kq::reg::RestoreHalfDone(home.dataDir))
        return Failure{kExitError, QStringLiteral("%1：从备份恢复被中断，尚未完成（%2）；"
                                                  "运行 kqctl repair --apply 或任一写入命令完成它后再读")
                                       .arg(home.dataDir, kq::reg::RestoreMarkerIn(home.dataDir))};
    // The staff file is always opened; withAttendance false stops right after it, which is all the
    // staff list needs.
    files.staff = std::make_unique<kq::StaffFile>(home.dataDir);
    if (kq::Status s = files.staff->OpenReadOnly(); !s)
        return Failure{kExitError, s.error()};
    if (!withAttendance)
        return std::nullopt;
    files.attendance = std::make_unique<kq::AttendanceFile>(home.dataDir);
    if (kq::Status s = files.attendance->OpenReadOnly(); !s)
        return Failure{kExitError, s.error()};
    // The remarks object is made even when its file is missing, so callers can always dereference
    // it; it is then simply never opened.
    files.remarks = std::make_unique<kq::RemarksFile>(home.dataDir);
    if (QFileInfo::exists(kq::RemarksFile::PathIn(home.dataDir))) {
        if (kq::Status s = files.remarks->OpenReadOnly(); !s)
            return Failure{kExitError, s.error()};
    }
    // The windows' own refusal of a calendar that cannot be read.
    kq::Result<kq::RestDayRule> rest = kq::LoadRestDayRule(home.dataDir, home.sys.restDays);
    if (!rest)
        return Failure{kExitError, rest.error()};
    files.rest = std::move(*rest);
    return std::nullopt;
}

// What the month reports read: a defined home with its cutoff day, and the
// staff, attendance and remarks files.
std::optional<Failure> OpenMonthData(const Options &options, Home &home, OpenFiles &files)
{
    // Order matters: the cutoff check needs the home's system settings, and the files are opened
    // only for a home that passes it.
    if (auto failure = OpenHome(options.home, home))
        return failure;
    if (auto failure = RequireCutoff(home))
        return failure;
    return OpenData(home, files, true);
}

// The organisation's name as the program shows it.
QString ShownOrgName(const Home &home)
{
    // The installation's settings are applied first and the home's system parameters then replace
    // the session's, so the name reflects this home.
    kq::Session shown;
    kq::ApplyInstallation(shown, kq::ReadInstallation(home.programDir));
    shown.sysParam = home.sys;
    return kq::ShownOrgName(shown);
}

QString MonthCaption(kq::AttendanceMonth month, int cutoff)
{
    // Year, month index, then the first and last day of the month as the cutoff day bounds it,
    // both in ShortDate form.
    return QStringLiteral("%1年%2月（%3 至 %4）")
        .arg(month.year)
        .arg(month.index)
        .arg(kq::ShortDate(kq::MonthStart(month, cutoff)), kq::ShortDate(kq::MonthEnd(month, cutoff)));
}
} // namespace

// A closed month says so in the reports: a line under the heading, and
// "closed" in the JSON (absent while the month is open).
void AddClose(const QString &dataDir, kq::AttendanceMonth month, QStringList &heading, QJsonObject &json)
{
    const std::optional<kq::reg::ClosedMonth> closed = kq::reg::CloseOf(dataDir, month);
    if (!closed)
        return;
    heading.append(kq::reg::ClosedMark(*closed));
    // The journal sequence is stored as a JSON number through double; the hash and the ISO time
    // are strings.
    json.insert(QStringLiteral("closed"),
                QJsonObject{{QStringLiteral("closed_at"), closed->at.toString(Qt::ISODate)},
                            {QStringLiteral("journal_seq"), static_cast<double>(closed->seq)},
                            {QStringLiteral("journal_h"), closed->hash}});
}

int ParseMonth(const QString &text, const ToolIo &io, int &month)
{
    // Callers test the result as a truth value, so only kExitOk lets them go on; "0", "13" and
    // non-numbers all fail with kExitUsage.
    bool ok = false;
    month = text.toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return Fail(io, kExitUsage, QStringLiteral("月份无效：“%1”（应为 1 到 12）").arg(text));
    return kExitOk;
}

int CmdDecode(const Options &options, const ToolIo &io)
{
    const QString text = options.positional[0];
    bool ok = false;
    qint64 value = 0;
    // Hex input is read unsigned and must fit in 32 bits; "0x" alone leaves nothing to parse and
    // fails.
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        value = static_cast<qint64>(text.mid(2).toULongLong(&ok, 16));
        ok = ok && value <= 0xFFFFFFFFLL;
    } else {
        // Decimal input accepts both readings of 32 bits, from -2147483648 up to 4294967295.
        value = text.toLongLong(&ok, 10);
        ok = ok && value >= -2147483648LL && value <= 4294967295LL;
    }
    if (!ok)
        return Fail(io, kExitUsage, QStringLiteral("状态字无效：“%1”（应为 32 位整数）").arg(text));
    // Going through uint32 keeps the bits: 4294967295 and -1 both give the word -1, and 0xFFFFFFFF
    // does too.
    const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    const kq::DayStatus status = kq::DecodeDayStatus(word);

    Table table;
    table.columns.append({QStringLiteral("word"), QStringLiteral("状态字")});
    QList<Cell> row{Cell::Int(word)};
    QJsonArray flags;
    // Fourteen columns in all: the word, the twelve flags numbered 1 to 12, then the status text.
    for (int i = 0; i < 12; ++i) {
        table.columns.append({QString::fromLatin1(kFlagKeys[i]), Chinese(kFlagHeaders[i])});
        row.append(Cell::Int(status.Flag(i + 1)));
        flags.append(status.Flag(i + 1));
    }
    table.columns.append({QStringLiteral("text"), QStringLiteral("状态")});
    row.append(Cell::Text(status.text));
    table.rows.append(row);

    QJsonObject json{{QStringLiteral("word"), word},
                     {QStringLiteral("flags"), flags},
                     {QStringLiteral("text"), status.text}};
    // A single decoded row reads better as key: value lines in the table format; the other formats
    // get the ordinary rows.
    if (options.format == Format::Table)
        Write(io, RenderVertical(table));
    else
        Emit(io, options.format, table, json);
    return kExitOk;
}

int CmdMonth(const Options &options, const ToolIo &io)
{
    int index = 0;
    // The second argument is the month, the first the staff number.
    if (int code = ParseMonth(options.positional[1], io, index))
        return code;
    const QString number = kq::StripSpaces(options.positional[0]);
    if (number.isEmpty())
        return Fail(io, kExitUsage, QStringLiteral("工号为空"));
    Home home;
    OpenFiles files;
    if (auto failure = OpenMonthData(options, home, files))
        return Fail(io, *failure);

    const int last = files.staff->LastRecordNo();
    // Searches staff records 2 to the last record number.
    const std::optional<int> found = files.staff->Find(number, 2, last);
    if (!found)
        return Fail(io, kExitError, QStringLiteral("未找到工号 %1").arg(number));
    const kq::StaffRecord member = files.staff->Read(*found);
    // The member's recordNo names its attendance record, which is read below; a number below 2
    // points to none.
    if (member.recordNo < 2)
        return Fail(io, kExitError,
                    QStringLiteral("工号 %1（记录 %2）的记录号为 %3，没有考勤记录")
                        .arg(number)
                        .arg(*found)
                        .arg(member.recordNo));

    const int cutoff = home.sys.cutoffDay;
    const QDate today = Today(options, io);
    // --year fixes the year; without it LatestMonth picks the year of that month from today and
    // the cutoff day.
    const kq::AttendanceMonth month =
        options.year ? kq::AttendanceMonth{index, *options.year} : kq::LatestMonth(index, today, cutoff);
    // As the processing window shows it: days after today have no status
    // yet, and today counts nothing before its last punch window has closed.
    const auto days = kq::ReadAttendanceMonth(files.attendance->Read(member.recordNo), month, cutoff,
                                              files.rest, *files.remarks, Now(options, io, home.sys));

    Table table;
    table.columns = {
        {QStringLiteral("date"), QStringLiteral("日期")},
        {QStringLiteral("weekday"), QStringLiteral("星期")},
        {QStringLiteral("position"), QStringLiteral("位置")},
        {QStringLiteral("rest_day"), QStringLiteral("休息日")},
        {QStringLiteral("word"), QStringLiteral("状态字")},
        {QStringLiteral("text"), QStringLiteral("状态")},
        {QStringLiteral("remark"), QStringLiteral("备注")},
        {QStringLiteral("correction"), QStringLiteral("更正")},
    };
    // Only the five counts: a single day has no attendance rate.
    table.columns.append(kTotalsColumns.mid(0, 5));
    QJsonArray jsonDays;
    for (const kq::AttendanceDay &day : days) {
        QList<Cell> row{
            Cell::Shown(kq::ShortDate(day.date), day.date.toString(Qt::ISODate)),
            Cell::Shown(WeekdayName(day.weekday), day.weekday),
            Cell::Int(day.position),
            Cell::Shown(day.restDay ? QStringLiteral("是") : QString(), day.restDay),
            Cell::Int(day.word),
            Cell::Text(day.status.text),
            day.hasRemark ? Cell::Text(day.remark) : Cell::Null(),
            day.correction == kq::Correction::None ? Cell::Null()
                                                   : Cell::Text(kq::CorrectionPrefix(day.correction)),
        };
        // Each day's own counts, trimmed to the same five cells as the columns.
        row.append(TotalsCells(kq::CountDay(day)).mid(0, 5));
        table.rows.append(row);
    }
    // The month's totals include the rate and are shown both in JSON and in the footer.
    const kq::MonthTotals totals = kq::SummariseMonth(days);
    QJsonObject json{
        {QStringLiteral("staff_number"), member.Key()},
        {QStringLiteral("name"), kq::NormalizeSpaces(member.name)},
        {QStringLiteral("department"), kq::StripSpaces(member.department)},
        {QStringLiteral("record_no"), member.recordNo},
        {QStringLiteral("month"), month.index},
        {QStringLiteral("year"), month.year},
        {QStringLiteral("first_day"), kq::MonthStart(month, cutoff).toString(Qt::ISODate)},
        {QStringLiteral("last_day"), kq::MonthEnd(month, cutoff).toString(Qt::ISODate)},
        {QStringLiteral("days"), RowsToJson(table)},
        {QStringLiteral("totals"), TotalsJson(totals)},
    };
    QStringList heading = {QStringLiteral("%1 %2 %3  %4")
                               .arg(kq::NormalizeSpaces(member.name), member.Key(),
                                    kq::StripSpaces(member.department), MonthCaption(month, cutoff))};
    AddClose(home.dataDir, month, heading, json);
    QString sums = QStringLiteral("合计");
    const QList<Cell> cells = TotalsCells(totals);
    // The footer pairs each of the six total headings with its value, the rate included, after
    // "合计".
    for (qsizetype i = 0; i < kTotalsColumns.size(); ++i)
        sums += QStringLiteral("  ") + kTotalsColumns[i].header + u' ' + cells.value(i).text;
    const QStringList footer = {sums};
    Emit(io, options.format, table, json, heading, footer);
    return kExitOk;
}

int CmdSummary(const Options &options, const ToolIo &io)
{
    int index = 0;
    if (int code = ParseMonth(options.positional[0], io, index))
        return code;
    Home home;
    OpenFiles files;
    if (auto failure = OpenMonthData(options, home, files))
        return Fail(io, *failure);
    if (options.output) {
        if (auto failure = CheckOutputFile(*options.output, home))
            return Fail(io, *failure);
    }

    const int last = files.staff->LastRecordNo();
    const int cutoff = home.sys.cutoffDay;
    const kq::AttendanceMonth month = options.year ? kq::AttendanceMonth{index, *options.year}
                                                   : kq::LatestMonth(index, Today(options, io), cutoff);

    QList<Column> columns = {{QStringLiteral("staff_number"), QStringLiteral("职工工号")},
                             {QStringLiteral("name"), QStringLiteral("名称")},
                             {QStringLiteral("department"), QStringLiteral("部门")}};
    columns.append(kTotalsColumns);
    Table totalsTable;
    // One row per department: its name, its member count, then its totals.
    totalsTable.columns = {{QStringLiteral("department"), QStringLiteral("部门")},
                           {QStringLiteral("members"), QStringLiteral("人数")}};
    totalsTable.columns.append(kTotalsColumns);
    // The month under way is counted up to today. The register is read
    // once, a named department's existence found on the way.
    const std::optional<QString> only =
        options.department ? std::optional<QString>(kq::StripSpaces(*options.department)) : std::nullopt;
    const auto found = kq::SummariseRegister(only, *files.staff, last, *files.attendance, *files.remarks,
                                             month, cutoff, files.rest, Now(options, io, home.sys));
    // A failed result is reported as the named department being missing.
    if (!found)
        return Fail(io, kExitError, QStringLiteral("没有部门“%1”").arg(*only));
    const std::vector<kq::DepartmentSummary> &summaries = *found;
    if (options.format == Format::Xlsx) {
        const kq::WorkbookHeading heading{ShownOrgName(home), month, cutoff,
                                          kq::reg::PaperMark(home.dataDir, month)};
        if (kq::Status s = kq::WriteSummaryWorkbook(*options.output, summaries, heading); !s)
            return Fail(io, kExitError, s.error());
        return kExitOk;
    }
    for (const kq::DepartmentSummary &summary : summaries) {
        QList<Cell> departmentRow{Cell::Text(summary.department),
                                  Cell::Int(static_cast<qint64>(summary.rows.size()))};
        departmentRow.append(TotalsCells(summary.totals));
        totalsTable.rows.append(departmentRow);
    }
    // The rows are made as they are written, never held: a whole register's
    // summary is a line per member.
    const auto memberCells = [](const kq::SummaryRow &row) {
        QList<Cell> cells{Cell::Text(row.staffNumber), Cell::Text(kq::NormalizeSpaces(row.name)),
                          Cell::Text(row.department)};
        cells.append(TotalsCells(row.totals));
        return cells;
    };
    // Members only, for JSON: the department totals already sit in department_totals.
    const RowSource memberRows = [&](const RowSink &sink) {
        for (const kq::DepartmentSummary &summary : summaries) {
            for (const kq::SummaryRow &row : summary.rows)
                sink(memberCells(row));
        }
    };
    // Each department's members and then its totals.
    const RowSource tableRows = [&](const RowSink &sink) {
        for (const kq::DepartmentSummary &summary : summaries) {
            for (const kq::SummaryRow &row : summary.rows)
                sink(memberCells(row));
            // The totals row leaves the staff number empty, puts the totals caption in the name
            // column and the department's name in the department column.
            QList<Cell> totalsRow{Cell::Null(), Cell::Text(kq::kDepartmentTotalsCaption),
                                  Cell::Text(summary.department)};
            totalsRow.append(TotalsCells(summary.totals));
            sink(totalsRow);
        }
    };
    QJsonObject json{
        {QStringLiteral("month"), month.index},
        {QStringLiteral("year"), month.year},
        {QStringLiteral("first_day"), kq::MonthStart(month, cutoff).toString(Qt::ISODate)},
        {QStringLiteral("last_day"), kq::MonthEnd(month, cutoff).toString(Qt::ISODate)},
        {QStringLiteral("department_totals"), RowsToJson(totalsTable)},
    };
    QStringList heading = {QStringLiteral("考勤汇总  %1").arg(MonthCaption(month, cutoff))};
    AddClose(home.dataDir, month, heading, json);
    // The CSV is streamed straight from the summaries by StreamSummaryCsv, not from these columns.
    const auto writeTo = [&](QIODevice &out) {
        if (options.format == Format::Csv)
            kq::StreamSummaryCsv(summaries, out);
        else if (options.format == Format::Json)
            StreamJson(out, json, QStringLiteral("rows"), columns, memberRows);
        else
            StreamText(out, columns, tableRows, heading);
    };
    if (!options.output) {
        // With no standard output device nothing is written, yet the run still succeeds.
        if (io.out)
            writeTo(*io.out);
        return kExitOk;
    }
    // Whole or not at all: a full disk leaves no cut file reported as saved.
    if (const kq::Status s = kq::WriteWholeFile(*options.output,
                                                [&](QIODevice &out) {
                                                    writeTo(out);
                                                    return true; // a short write stays in the file's error
                                                });
        !s)
        return Fail(io, kExitError, s.error());
    return kExitOk;
}

namespace {
QJsonObject DetailJson(const kq::DepartmentDetail &detail)
{
    // Days, members, remarks and the close each become one array or object of the department's
    // JSON.
    QJsonArray days;
    for (const kq::DetailDay &day : detail.days)
        days.append(QJsonObject{{QStringLiteral("date"), day.date.toString(Qt::ISODate)},
                                {QStringLiteral("weekday"), day.weekday},
                                {QStringLiteral("rest_day"), day.restDay},
                                {QStringLiteral("holiday"), day.holiday}});
    QJsonArray members;
    for (const kq::DetailRow &row : detail.rows) {
        QJsonArray marks;
        QJsonArray corrected;
        // A member's marks are indexed like detail.days: mark i belongs to day i, and a corrected
        // cell lists that day's ISO date.
        for (size_t i = 0; i < row.cells.size(); ++i) {
            marks.append(row.cells[i].marks);
            if (row.cells[i].corrected)
                corrected.append(detail.days.at(i).date.toString(Qt::ISODate));
        }
        QJsonObject member{{QStringLiteral("staff_number"), row.staffNumber},
                           {QStringLiteral("name"), row.name},
                           {QStringLiteral("marks"), marks},
                           {QStringLiteral("corrected"), corrected}};
        // A member without totals gets an explicit null, so every member object has the key.
        if (row.totals)
            member.insert(QStringLiteral("totals"), TotalsJson(*row.totals));
        else
            member.insert(QStringLiteral("totals"), QJsonValue(QJsonValue::Null));
        members.append(member);
    }
    QJsonArray remarks;
    for (const kq::DetailRemark &remark : detail.remarks)
        remarks.append(QJsonObject{{QStringLiteral("staff_number"), remark.staffNumber},
                                   {QStringLiteral("name"), remark.name},
                                   {QStringLiteral("date"), remark.date.toString(Qt::ISODate)},
                                   {QStringLiteral("text"), remark.text}});
    // Unlike AddClose, the detail always carries "closed", as null while the month is open.
    QJsonValue closed(QJsonValue::Null);
    if (detail.closed)
        closed = QJsonObject{{QStringLiteral("closed_on"), detail.closed->closedOn.toString(Qt::ISODate)},
                             {QStringLiteral("chain_head"), detail.closed->chainHead}};
    return QJsonObject{{QStringLiteral("department"), detail.department},
                       {QStringLiteral("days"), days},
                       {QStringLiteral("members"), members},
                       {QStringLiteral("totals"), TotalsJson(detail.totals)},
                       {QStringLiteral("remarks"), remarks},
                       {QStringLiteral("closed"), closed}};
}

// A department's detail as an aligned table: the members under the days'
// dates, the totals, then the remarks.
QByteArray DetailText(const kq::DepartmentDetail &detail, const QString &caption)
{
    Table table;
    table.columns = {{QStringLiteral("staff_number"), QStringLiteral("工号")},
                     {QStringLiteral("name"), QStringLiteral("姓名")}};
    for (const kq::DetailDay &day : detail.days)
        table.columns.append({day.date.toString(Qt::ISODate), QString::number(day.date.day())});
    table.columns.append(kTotalsColumns);
    // The first row holds each day's weekday mark under empty number and name cells; a holiday
    // shows the holiday mark instead.
    QList<Cell> weekdays{Cell::Null(), Cell::Null()};
    for (const kq::DetailDay &day : detail.days)
        weekdays.append(Cell::Text(day.holiday ? kq::kMarkHoliday : kq::WeekdayMark(day.weekday)));
    table.rows.append(weekdays);
    for (const kq::DetailRow &row : detail.rows) {
        QList<Cell> cells{Cell::Text(row.staffNumber), Cell::Text(row.name)};
        for (size_t i = 0; i < detail.days.size(); ++i)
            cells.append(i < row.cells.size() ? Cell::Text(kq::MarkText(row.cells[i])) : Cell::Null());
        cells.append(TotalsCells(row.totals));
        table.rows.append(cells);
    }
    // The department totals row leaves every day cell empty.
    QList<Cell> totals{Cell::Null(), Cell::Text(kq::kDepartmentTotalsCaption)};
    for (size_t i = 0; i < detail.days.size(); ++i)
        totals.append(Cell::Null());
    totals.append(TotalsCells(detail.totals));
    table.rows.append(totals);
    QStringList heading = {QStringLiteral("考勤明细表  部门：%1  %2").arg(detail.department, caption)};
    if (detail.closed)
        heading.append(QStringLiteral("本月已月结 %1 %2")
                           .arg(kq::ShortDate(detail.closed->closedOn), detail.closed->chainHead.left(8)));
    QStringList footer;
    if (!detail.remarks.empty())
        footer.append(QStringLiteral("备注："));
    for (const kq::DetailRemark &remark : detail.remarks)
        footer.append(QStringLiteral("  %1（%2） %3：%4")
                          .arg(remark.name, remark.staffNumber, kq::ShortDate(remark.date),
                               kq::NormalizeSpaces(remark.text)));
    return RenderText(table, heading, footer);
}
} // namespace

int CmdDetail(const Options &options, const ToolIo &io)
{
    int index = 0;
    if (int code = ParseMonth(options.positional[0], io, index))
        return code;
    Home home;
    OpenFiles files;
    if (auto failure = OpenMonthData(options, home, files))
        return Fail(io, *failure);
    if (options.output) {
        if (auto failure = CheckOutputFile(*options.output, home))
            return Fail(io, *failure);
    }
    const int cutoff = home.sys.cutoffDay;
    const kq::AttendanceMonth month = options.year ? kq::AttendanceMonth{index, *options.year}
                                                   : kq::LatestMonth(index, Today(options, io), cutoff);
    const std::optional<QString> only =
        options.department ? std::optional<QString>(kq::StripSpaces(*options.department)) : std::nullopt;
    const auto found =
        kq::DetailRegister(only, *files.staff, files.staff->LastRecordNo(), *files.attendance, *files.remarks,
                           month, cutoff, files.rest, Now(options, io, home.sys));
    if (!found)
        return Fail(io, kExitError, QStringLiteral("没有部门“%1”").arg(*only));
    // Copied rather than referenced so that the close can be set on each department.
    std::vector<kq::DepartmentDetail> details = *found;
    if (const std::optional<kq::reg::ClosedMonth> closed = kq::reg::CloseOf(home.dataDir, month))
        for (kq::DepartmentDetail &detail : details)
            detail.closed = kq::MonthClose{closed->at.date(), closed->hash};
    if (options.format == Format::Xlsx) {
        const kq::WorkbookHeading heading{ShownOrgName(home), month, cutoff,
                                          kq::reg::PaperMark(home.dataDir, month)};
        if (kq::Status s = kq::WriteDetailWorkbook(*options.output, details, heading); !s)
            return Fail(io, kExitError, s.error());
        return kExitOk;
    }
    // Unlike the summary, the detail is built in memory whole and written afterwards.
    QByteArray bytes;
    if (options.format == Format::Csv) {
        bytes = kq::DetailCsv(details);
    } else if (options.format == Format::Json) {
        QJsonArray departments;
        QJsonArray legend;
        for (const auto &[mark, meaning] : kq::DetailLegend())
            legend.append(QJsonObject{{QStringLiteral("mark"), mark}, {QStringLiteral("meaning"), meaning}});
        for (const kq::DepartmentDetail &detail : details)
            departments.append(DetailJson(detail));
        bytes = RenderJson(QJsonObject{
            {QStringLiteral("month"), month.index},
            {QStringLiteral("year"), month.year},
            {QStringLiteral("first_day"), kq::MonthStart(month, cutoff).toString(Qt::ISODate)},
            {QStringLiteral("last_day"), kq::MonthEnd(month, cutoff).toString(Qt::ISODate)},
            {QStringLiteral("legend"), legend},
            {QStringLiteral("departments"), departments},
        });
    } else {
        const QString caption = MonthCaption(month, cutoff);
        for (size_t i = 0; i < details.size(); ++i) {
            if (i > 0)
                bytes += '\n';
            bytes += DetailText(details[i], caption);
        }
        QStringList legend;
        for (const auto &[mark, meaning] : kq::DetailLegend())
            legend.append(mark + u' ' + meaning);
        // The legend line lists each mark with its meaning, then the correction mark and how a
        // cell's two marks read.
        bytes += (QStringLiteral("\n说明：") + legend.join(QStringLiteral("  ")) + u' ' + kq::kMarkCorrected +
                  QStringLiteral(" 备注更正；每格前一标记为上午，后一标记为下午\n"))
                     .toUtf8();
    }
    if (!options.output) {
        Write(io, bytes);
        return kExitOk;
    }
    // The same whole-or-nothing file write as the other reports.
    if (const kq::Status s = kq::WriteWholeFile(*options.output, bytes); !s)
        return Fail(io, kExitError, s.error());
    return kExitOk;
}

// exporting selects the staff editor's boxes as columns; otherwise a fixed list of fields with a
// state column.
int CmdStaffList(const Options &options, const ToolIo &io, bool exporting)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    if (options.output) {
        if (auto failure = CheckOutputFile(*options.output, home))
            return Fail(io, *failure);
    }
    OpenFiles files;
    if (auto failure = OpenData(home, files, false))
        return Fail(io, *failure);
    // The attendance file keeps the whole name and identity number; a data
    // directory without one (made by hand) shows the staff record's fields.
    kq::AttendanceFile attendance(home.dataDir);
    // The whole texts are used only when the attendance file both exists and opens; a failed open
    // falls back silently.
    const bool withWholeTexts =
        QFileInfo::exists(kq::AttendanceFile::PathIn(home.dataDir)) && attendance.OpenReadOnly().ok();
    const int last = files.staff->LastRecordNo();

    Table table;
    if (exporting) {
        // The staff editor's boxes, in the order of its focus.
        for (int box = 0; box < kq::kStaffBoxFields; ++box)
            table.columns.append(ColumnOf(kq::kStaffFields[static_cast<size_t>(box)]));
    } else {
        table.columns = {ColumnOf(kq::StaffFieldNamed("record_no")),
                         ColumnOf(kq::StaffFieldNamed("staff_number")),
                         ColumnOf(kq::StaffFieldNamed("name")),
                         ColumnOf(kq::StaffFieldNamed("sex")),
                         ColumnOf(kq::StaffFieldNamed("department")),
                         ColumnOf(kq::StaffFieldNamed("post")),
                         ColumnOf(kq::StaffFieldNamed("seniority_date")),
                         {QStringLiteral("deleted"), QStringLiteral("状态")}};
    }
    kq::BlockReader reader(files.staff->Raw());
    kq::BlockReader attendanceReader(attendance.Raw());
    // Staff records are read in order from 2 to the last; n is the record's position, shown as the
    // record number.
    for (int n = 2; n <= last; ++n) {
        const kq::StaffRecord r = kq::StaffRecord::FromBytes(reader.At(n).toByteArray());
        // Live records always appear; deleted ones only with --all; records that are neither are
        // always skipped.
        if (!r.IsLive() && !(options.all && r.IsDeleted()))
            continue;
        const kq::AttendanceRecord pair =
            withWholeTexts && r.recordNo >= 2
                ? kq::AttendanceRecord::FromBytes(attendanceReader.At(r.recordNo).toByteArray())
                : kq::AttendanceRecord();
        const QString name = kq::ShownName(r, pair);
        if (exporting) {
            QList<Cell> row;
            for (int box = 0; box < kq::kStaffBoxFields; ++box) {
                const kq::StaffField &f = kq::kStaffFields[static_cast<size_t>(box)];
                // Int16 fields are read through their member pointer; name and identity number
                // come from the combined record; other text fields are trimmed at the end only.
                if (f.kind == kq::FieldKind::Int16)
                    row.append(Cell::Int(r.*(f.number)));
                else if (box == kq::staff::NameBox)
                    row.append(Cell::Text(Field(name)));
                else if (box == kq::staff::IdNumberBox)
                    row.append(Cell::Text(Field(kq::ShownIdNumber(r, pair))));
                else
                    row.append(Cell::Text(Field(r.*(f.text))));
            }
            table.rows.append(row);
        } else {
            table.rows.append({Cell::Int(n), Cell::Text(r.Key()), Cell::Text(kq::NormalizeSpaces(name)),
                               Cell::Text(kq::StripSpaces(r.sex)), Cell::Text(kq::StripSpaces(r.department)),
                               Cell::Text(kq::NormalizeSpaces(r.post)),
                               Cell::Text(kq::StripSpaces(r.seniorityDate)),
                               Cell::Shown(r.IsDeleted() ? QStringLiteral("已删除") : QStringLiteral("在册"),
                                           r.IsDeleted())});
        }
    }
    // The workbook gets only the cells' texts, so numbers become text cells as in the CSV.
    if (options.format == Format::Xlsx) {
        // The same headings and texts as the CSV, each in a text cell.
        QStringList headings;
        for (const Column &column : std::as_const(table.columns))
            headings.append(column.header);
        std::vector<QStringList> rows;
        rows.reserve(static_cast<size_t>(table.rows.size()));
        for (const QList<Cell> &row : std::as_const(table.rows)) {
            QStringList texts;
            for (const Cell &cell : row)
                texts.append(cell.text);
            rows.push_back(std::move(texts));
        }
        if (kq::Status s = kq::WriteTextWorkbook(*options.output, QStringLiteral("职工名册"), headings, rows);
            !s)
            return Fail(io, kExitError, s.error());
        return kExitOk;
    }
    const QJsonObject json{{QStringLiteral("staff"), RowsToJson(table)}};
    if (!options.output) {
        Emit(io, options.format, table, json);
        return kExitOk;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A copy of io sends output to the buffer and marks it as not a terminal; errors still go
    // where io sends them.
    ToolIo toFile = io;
    toFile.out = &buffer;
    toFile.outIsTerminal = false;
    Emit(toFile, options.format, table, json);
    // Whole or not at all, as every report written to a file.
    if (const kq::Status s = kq::WriteWholeFile(*options.output, buffer.data()); !s)
        return Fail(io, kExitError, s.error());
    return kExitOk;
}

} // namespace kqctl
