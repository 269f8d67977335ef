/*
 * Lists, adds, deletes and imports the dates in the data directory's holiday calendar. Listing
 * opens the home and reads without the run. The writing commands open the home through the run,
 * then load, change and save. Save reads the calendar again as the earlier state and writes
 * through the run's held register. Each command reports as a table line or summary, CSV or JSON
 * according to --format.
 */
#include "Tool.h"

#include "core/records/Holidays.h"
#include "core/shell/Startup.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace kqctl {

namespace {

std::optional<Failure> LoadCalendar(const Home &home, kq::HolidayCalendar &calendar)
{
    kq::Result<kq::HolidayCalendar> loaded = kq::LoadHolidayCalendar(home.dataDir);
    if (!loaded)
        return Failure{kExitError, loaded.error()};
    calendar = std::move(*loaded);
    return std::nullopt;
}

// The calendar is loaded only after run.OpenHome succeeds, so changes start from what is on disk
// once the run has opened the home.
std::optional<Failure> OpenForWriting(Run &run, Home &home, kq::HolidayCalendar &calendar)
{
    if (auto failure = run.OpenHome(home))
        return failure;
    return LoadCalendar(home, calendar);
}

// The calendar as the run found it is read again under the lock it holds,
// so that the journal names what this run changed.
std::optional<Failure> Save(Run &run, const Home &home, const kq::HolidayCalendar &calendar)
{
    kq::Result<kq::HolidayCalendar> before = kq::LoadHolidayCalendar(home.dataDir);
    if (!before)
        return Failure{kExitError, before.error()};
    // Q_ASSERT checks only in debug builds. Save is reached only after OpenForWriting has opened
    // the home through the run.
    kq::reg::Register *held = run.HeldRegister();
    Q_ASSERT(held);
    if (kq::Status s = kq::reg::SaveHolidaysJournaled(*held, *before, calendar); !s)
        return Failure{kExitError, s.error()};
    return std::nullopt;
}

QJsonObject EntryJson(const kq::HolidayEntry &e)
{
    // QDate::dayOfWeek gives 1 for Monday through 7 for Sunday, so % 7 makes Sunday 0 and leaves
    // Monday at 1.
    return {{QStringLiteral("date"), e.date.toString(Qt::ISODate)},
            {QStringLiteral("weekday"), e.date.dayOfWeek() % 7},
            {QStringLiteral("kind"), kq::HolidayKindWord(e.kind)},
            {QStringLiteral("name"), e.name}};
}

// One line for a table, the document for JSON; CSV gets the table's row.
void EmitChange(const ToolIo &io, const Options &options, const Home &home, const QString &action,
                const kq::HolidayEntry &entry, const QString &line)
{
    QJsonObject json = EntryJson(entry);
    json.insert(QStringLiteral("action"), action);
    json.insert(QStringLiteral("file"), kq::HolidayCalendarPath(home.dataDir));
    if (options.format == Format::Json) {
        Write(io, RenderJson(json));
        return;
    }
    if (options.format == Format::Csv) {
        Table table;
        table.columns = {{QStringLiteral("action"), QStringLiteral("操作")},
                         {QStringLiteral("date"), QStringLiteral("日期")},
                         {QStringLiteral("kind"), QStringLiteral("类别")},
                         {QStringLiteral("name"), QStringLiteral("名称")}};
        table.rows.append({Cell::Text(action), Cell::Text(entry.date.toString(Qt::ISODate)),
                           Cell::Text(kq::HolidayKindWord(entry.kind)), Cell::Text(entry.name)});
        Write(io, RenderCsv(table));
        return;
    }
    // Any format other than JSON or CSV gets the one-line message.
    Write(io, (line + u'\n').toUtf8());
}

QString Describe(const kq::HolidayEntry &e)
{
    QString text = kq::ShortDate(e.date) + u' ' + WeekdayName(e.date.dayOfWeek() % 7) + u' ' +
                   (e.kind == kq::HolidayKind::Off ? QStringLiteral("休息") : QStringLiteral("上班"));
    if (!e.name.isEmpty())
        text += u' ' + e.name;
    return text;
}

// A date that does not parse is a usage error (kExitUsage), not a data error.
std::optional<Failure> ParseDate(const QString &text, QDate &date)
{
    date = kq::HolidayDateFromText(text);
    if (!date.isValid())
        return Failure{kExitUsage, QStringLiteral("日期无效：“%1”（应为 年-月-日）").arg(text)};
    return std::nullopt;
}

} // namespace

int CmdHolidaysList(const Options &options, const ToolIo &io)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    kq::HolidayCalendar calendar;
    if (auto failure = LoadCalendar(home, calendar))
        return Fail(io, *failure);
    // With --year only that year's entries are listed. Otherwise all of them are.
    const std::vector<kq::HolidayEntry> entries =
        options.year ? calendar.EntriesOf(*options.year) : calendar.Entries();

    Table table;
    table.columns = {{QStringLiteral("date"), QStringLiteral("日期")},
                     {QStringLiteral("weekday"), QStringLiteral("星期")},
                     {QStringLiteral("kind"), QStringLiteral("类别")},
                     {QStringLiteral("name"), QStringLiteral("名称")}};
    int off = 0;
    for (const kq::HolidayEntry &e : entries) {
        off += e.kind == kq::HolidayKind::Off ? 1 : 0;
        // Each cell pairs the shown text with the value CSV and JSON use. For example, the kind
        // shows as the rest or work word but exports as the HolidayKindWord.
        table.rows.append(
            {Cell::Shown(kq::ShortDate(e.date), e.date.toString(Qt::ISODate)),
             Cell::Shown(WeekdayName(e.date.dayOfWeek() % 7), e.date.dayOfWeek() % 7),
             Cell::Shown(e.kind == kq::HolidayKind::Off ? QStringLiteral("休息") : QStringLiteral("上班"),
                         kq::HolidayKindWord(e.kind)),
             Cell::Text(e.name)});
    }
    QJsonArray years;
    for (const int y : calendar.Years())
        years.append(y);
    const QJsonObject json{
        {QStringLiteral("file"), kq::HolidayCalendarPath(home.dataDir)},
        {QStringLiteral("exists"), QFileInfo::exists(kq::HolidayCalendarPath(home.dataDir))},
        {QStringLiteral("years"), years},
        {QStringLiteral("days"), RowsToJson(table)}};
    // Entries not off are the work days. For example, 10 entries with 7 off give 3.
    const int work = static_cast<int>(entries.size()) - off;
    Emit(io, options.format, table, json, {kq::HolidayCalendarPath(home.dataDir)},
         {QStringLiteral("休息 %1 天，调休上班 %2 天").arg(off).arg(work)});
    return kExitOk;
}

// Positional 0 is the date and 1 is the kind. Everything after is joined with spaces and
// simplified into the name, so "a  b" becomes "a b". All arguments are checked before the home is
// opened.
int CmdHolidaysAdd(const Options &options, const ToolIo &io, Run &run)
{
    QDate date;
    if (auto failure = ParseDate(options.positional[0], date))
        return Fail(io, *failure);
    const std::optional<kq::HolidayKind> kind = kq::HolidayKindFromText(options.positional[1]);
    if (!kind)
        return Fail(io, kExitUsage,
                    QStringLiteral("应为 off（休息）或 work（上班）：“%1”").arg(options.positional[1]));
    const QString name = options.positional.mid(2).join(u' ').simplified();
    if (const auto problem = kq::HolidayNameProblem(name))
        return Fail(io, kExitUsage, *problem);

    Home home;
    kq::HolidayCalendar calendar;
    if (auto failure = OpenForWriting(run, home, calendar))
        return Fail(io, *failure);
    const kq::HolidayEntry entry{date, *kind, name};
    const std::optional<kq::HolidayEntry> before = calendar.Find(date);
    // An identical entry already there means nothing is saved and the action is "unchanged".
    // Otherwise Set stores the entry, and the action is "changed" if one existed for that date,
    // "added" if not.
    if (before == entry) {
        EmitChange(io, options, home, QStringLiteral("unchanged"), entry,
                   QStringLiteral("未改变：%1").arg(Describe(entry)));
        return kExitOk;
    }
    calendar.Set(entry);
    if (auto failure = Save(run, home, calendar))
        return Fail(io, *failure);
    EmitChange(io, options, home, before ? QStringLiteral("changed") : QStringLiteral("added"), entry,
               (before ? QStringLiteral("已修改：") : QStringLiteral("已加入：")) + Describe(entry));
    return kExitOk;
}

int CmdHolidaysDelete(const Options &options, const ToolIo &io, Run &run)
{
    QDate date;
    if (auto failure = ParseDate(options.positional[0], date))
        return Fail(io, *failure);
    Home home;
    kq::HolidayCalendar calendar;
    if (auto failure = OpenForWriting(run, home, calendar))
        return Fail(io, *failure);
    const std::optional<kq::HolidayEntry> before = calendar.Find(date);
    // Deleting a date that is not in the calendar is an error, and nothing is saved.
    if (!before)
        return Fail(io, kExitError, QStringLiteral("节假日文件中没有 %1").arg(kq::HolidayDateText(date)));
    calendar.Remove(date);
    if (auto failure = Save(run, home, calendar))
        return Fail(io, *failure);
    EmitChange(io, options, home, QStringLiteral("deleted"), *before,
               QStringLiteral("已删除：") + Describe(*before));
    return kExitOk;
}

int CmdHolidaysImport(const Options &options, const ToolIo &io, Run &run)
{
    const bool shipped = options.shipped;
    // This refuses both a file and --shipped, and neither. With --shipped and a file, true ==
    // true. With no file and no --shipped, false == false.
    if (shipped == !options.positional.isEmpty())
        return Fail(io, kExitUsage,
                    QStringLiteral("holidays import 需要一个文件，或 --shipped（程序自带的国家节假日）"));
    kq::HolidayCalendar source;
    QString sourceName;
    if (shipped) {
        source = kq::ShippedHolidays();
        sourceName = QStringLiteral("shipped");
    } else {
        sourceName = options.positional[0];
        kq::Result<kq::HolidayCalendar> parsed = kq::ReadHolidayFile(sourceName);
        if (!parsed)
            return Fail(io, kExitError, parsed.error());
        source = std::move(*parsed);
    }
    QList<int> years;
    // A year with no dates in the source is refused before the home is opened. Without --year,
    // years stays empty.
    if (options.year) {
        if (source.EntriesOf(*options.year).empty())
            return Fail(io, kExitError,
                        QStringLiteral("%1 中没有 %2 年的日期").arg(sourceName).arg(*options.year));
        years = {*options.year};
    }

    Home home;
    kq::HolidayCalendar calendar;
    if (auto failure = OpenForWriting(run, home, calendar))
        return Fail(io, *failure);
    // Counted before ImportHolidays changes the calendar, so added and changed compare the source
    // with the calendar as loaded.
    const kq::HolidayImportCount count = kq::CountHolidayImport(calendar, source, years);
    const int added = count.added;
    const int changed = count.changed;
    const int total = count.added + count.changed + count.unchanged;
    kq::ImportHolidays(calendar, source, years);
    // Nothing is saved when every imported date was already the same.
    if (added + changed > 0) {
        if (auto failure = Save(run, home, calendar))
            return Fail(io, *failure);
    }
    const QJsonObject json{{QStringLiteral("file"), kq::HolidayCalendarPath(home.dataDir)},
                           {QStringLiteral("source"), sourceName},
                           {QStringLiteral("added"), added},
                           {QStringLiteral("changed"), changed},
                           {QStringLiteral("unchanged"), total - added - changed}};
    if (options.format == Format::Json) {
        Write(io, RenderJson(json));
    } else {
        Table table;
        table.columns = {{QStringLiteral("added"), QStringLiteral("新增")},
                         {QStringLiteral("changed"), QStringLiteral("修改")},
                         {QStringLiteral("unchanged"), QStringLiteral("未变")}};
        table.rows.append({Cell::Int(added), Cell::Int(changed), Cell::Int(total - added - changed)});
        Emit(io, options.format, table, json,
             {QStringLiteral("导入 %1 → %2").arg(sourceName, kq::HolidayCalendarPath(home.dataDir))});
    }
    return kExitOk;
}

} // namespace kqctl
