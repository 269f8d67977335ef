// kqctl journal: the data directory's change journal, listed or checked.
#include "Tool.h"

#include "core/journal/Journal.h"
#include "core/records/Text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kqctl {

namespace {

// Turns a journal value into one line of cell text: undefined and null give an empty text, strings
// pass unchanged, numbers go through toInteger, booleans give true or false, and arrays and
// objects give their compact JSON text.
QString Compact(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only arrays and objects get this far, so anything that is not an array is read as an object.
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Built once and shared by every listing. Each entry pairs the key used in JSON and CSV with the
// shown header, and the order must match the cells ListRow returns, because the writers pair cells
// with columns by position.
const QList<Column> &ListColumns()
{
    static const QList<Column> columns = {
        {QStringLiteral("seq"), QStringLiteral("序号")},
        {QStringLiteral("at"), QStringLiteral("时间")},
        {QStringLiteral("who"), QStringLiteral("用户")},
        {QStringLiteral("program"), QStringLiteral("程序")},
        {QStringLiteral("place"), QStringLiteral("窗口或命令")},
        {QStringLiteral("what"), QStringLiteral("更改")},
        {QStringLiteral("staff"), QStringLiteral("工号")},
        {QStringLiteral("date"), QStringLiteral("日期")},
        {QStringLiteral("before"), QStringLiteral("之前")},
        {QStringLiteral("after"), QStringLiteral("之后")},
        {QStringLiteral("reason"), QStringLiteral("原因")},
        {QStringLiteral("h"), QStringLiteral("校验值")},
    };
    return columns;
}

// Returns one cell per ListColumns entry, in the same order. With wholeValues (CSV and JSON) the
// before and after cells carry their JSON values and the hash is shown in full; without it (text)
// the hash is cut to 8 characters.
QList<Cell> ListRow(const kq::journal::Line &l, bool wholeValues)
{
    const kq::journal::Change &c = l.change;
    QString who = l.who.user;
    // For example, user li on host pc1 gives li@pc1; with no host only the user is shown.
    if (!l.who.host.isEmpty())
        who += u'@' + l.who.host;
    QString place = l.who.place;
    if (!l.who.terminal.isEmpty())
        place += QStringLiteral("（%1）").arg(l.who.terminal);
    // The day as the attendance month places it, where the writer did not
    // know the calendar date.
    QString day = c.date.isValid() ? c.date.toString(Qt::ISODate) : QString();
    // Used only when the date is invalid and a month is set. For example, year 2024, month 3,
    // position 5 gives 2024年3月第5天; with neither, the cell stays empty.
    if (day.isEmpty() && c.month > 0)
        day = QStringLiteral("%1年%2月第%3天").arg(c.year).arg(c.month).arg(c.position);
    // Undefined becomes null because inserting an undefined value into a QJsonObject removes the
    // key, and the row object would then lose its before or after field.
    const auto value = [wholeValues](const QJsonValue &v) {
        return wholeValues ? Cell::Shown(Compact(v), v.isUndefined() ? QJsonValue(QJsonValue::Null) : v)
                           : Cell::Text(Compact(v));
    };
    return {Cell::Int(l.seq),     Cell::Text(l.at.toString(Qt::ISODate)),
            Cell::Text(who),      Cell::Text(l.who.program),
            Cell::Text(place),    Cell::Text(c.what),
            Cell::Text(c.staff),  Cell::Text(day),
            value(c.before),      value(c.after),
            Cell::Text(c.reason), Cell::Shown(wholeValues ? l.hash : l.hash.left(8), l.hash)};
}

// Each part that is set must match the line; a part left unset lets every line through.
struct Filter final
{
    std::optional<QString> staff;
    std::optional<int> month;
    int year = 0;
    std::optional<QDateTime> since;

    bool Takes(const kq::journal::Line &l) const
    {
        if (staff && l.change.staff != *staff)
            return false;
        // A month matches only together with the year, so the same month of another year is left
        // out.
        if (month && (l.change.month != *month || l.change.year != year))
            return false;
        // The since time is inclusive: a line written exactly at that moment is kept.
        return !since || l.at >= *since;
    }
};

} // namespace

int CmdJournalList(const Options &options, const ToolIo &io)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    Filter filter;
    if (options.staff)
        filter.staff = kq::StripSpaces(*options.staff);
    filter.month = options.month;
    // Filled even when no month is given, but Takes reads it only when month is set.
    filter.year = options.year.value_or(Today(options, io).year());
    filter.since = options.since;
    // With no output device there is nothing to show, so the journal is never read.
    if (!io.out)
        return kExitOk;
    kq::journal::Reading reading;
    // Each call of the returned source reads the whole journal again. StreamText may call it twice
    // for a long report, so reading holds the result of the last pass. The callback returns true
    // for every line, whether the filter takes it or not.
    const auto rows = [&](bool wholeValues) {
        return [&, wholeValues](const RowSink &sink) {
            reading = kq::journal::Read(home.dataDir, [&](const kq::journal::Line &l) {
                if (filter.Takes(l))
                    sink(ListRow(l, wholeValues));
                return true;
            });
        };
    };
    if (options.format == Format::Csv)
        StreamCsv(*io.out, ListColumns(), rows(true));
    else if (options.format == Format::Json)
        StreamJson(*io.out, {{QStringLiteral("data_dir"), home.dataDir}}, QStringLiteral("rows"),
                   ListColumns(), rows(true));
    else
        StreamText(*io.out, ListColumns(), rows(false));
    // What cannot be read is said, and the listing still shows the rest.
    if (!reading.problems.empty() && io.err)
        io.err->write(QStringLiteral("kqctl: 更改日志有 %1 处问题，请运行 kqctl journal verify\n")
                          .arg(reading.problems.size())
                          .toUtf8());
    // Problems found while listing do not change the exit code; only verify reports them as
    // findings.
    return kExitOk;
}

int CmdJournalVerify(const Options &options, const ToolIo &io)
{
    Home home;
    if (auto failure = OpenHome(options.home, home))
        return Fail(io, *failure);
    const kq::journal::Reading r = kq::journal::Read(home.dataDir);
    Table table;
    table.columns = {{QStringLiteral("file"), QStringLiteral("文件")},
                     {QStringLiteral("line"), QStringLiteral("行")},
                     {QStringLiteral("code"), QStringLiteral("类别")},
                     {QStringLiteral("message"), QStringLiteral("说明")}};
    for (const kq::journal::Problem &p : r.problems)
        table.rows.append({Cell::Text(p.file), p.lineNo > 0 ? Cell::Int(p.lineNo) : Cell::Null(),
                           Cell::Text(kq::journal::NameOf(p.kind)), Cell::Text(p.detail)});
    const kq::Status end = kq::journal::CheckEnd(home.dataDir);
    // Clean needs both conditions: readable lines and an end that CheckEnd accepts.
    const bool clean = r.problems.empty() && end;
    const QJsonObject json{{QStringLiteral("data_dir"), home.dataDir},
                           {QStringLiteral("clean"), clean},
                           {QStringLiteral("lines"), r.lines},
                           {QStringLiteral("last_seq"), r.lastSeq},
                           {QStringLiteral("last_h"), r.lastHash},
                           {QStringLiteral("appendable"), end.ok()},
                           {QStringLiteral("problems"), RowsToJson(table)}};
    QStringList heading{QStringLiteral("%1：更改日志 %2 行，最后序号 %3，校验值 %4")
                            .arg(home.dataDir)
                            .arg(r.lines)
                            .arg(r.lastSeq)
                            .arg(r.lastHash.left(8))};
    // When the end check fails, its error becomes a second heading line.
    if (!end)
        heading.append(end.error());
    // An empty problem table in text form writes only the heading, followed by 未发现问题 when clean.
    // If only the end check failed, the heading shows its error and that line is left out.
    if (options.format == Format::Table && table.rows.isEmpty())
        Write(io, (heading.join(u'\n') + (clean ? QStringLiteral("\n未发现问题\n") : QStringLiteral("\n")))
                      .toUtf8());
    else
        Emit(io, options.format, table, json, heading);
    // Any problem, or a failed end check, gives kExitFindings.
    return clean ? kExitOk : kExitFindings;
}

} // namespace kqctl
