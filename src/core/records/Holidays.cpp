#include "core/records/Holidays.h"

#include "core/records/RegularFile.h"
#include "core/records/TypedDate.h"
#include "core/records/WholeFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <map>

namespace kq {

// The shipped tables, compiled in from resources/holidays by the build.
extern const char kShippedHolidayBytes[];
extern const unsigned long kShippedHolidaySize;

namespace {

const QString kFileName = QStringLiteral("KQ_JJR.TXT");
constexpr qsizetype kMaxNameLength = 40;
// A calendar is a few lines a year; anything this large is not one.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// What a new file starts with, so that whoever opens it finds the format.
const char kNewFileHeader[] = "# 节假日与调休：每行一个日期\n"
                              "#   日期 off|work 名称\n"
                              "# off 为休息（法定节假日），work 为上班（调休补班）；# 开头的行为注释。\n"
                              "# 例：2025-10-01 off 国庆节\n"
                              "#     2025-09-28 work 国庆节\n";

QString LineError(const QString &fileName, int line, const QString &message)
{
    return QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(message);
}

// The lines of the file without their ends. A line ends at LF, CR LF or a
// CR alone (as old editors of some systems write them): a CR left inside a
// line would join dates into one date's name. The last line's own end
// makes no empty line after it.
std::vector<QByteArrayView> SplitLines(QByteArrayView bytes)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.push_back(bytes.sliced(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back(bytes.sliced(start));
    return lines;
}

} // namespace

QString HolidayKindWord(HolidayKind kind)
{
    return kind == HolidayKind::Off ? QStringLiteral("off") : QStringLiteral("work");
}

QString HolidayKindCaption(HolidayKind kind)
{
    return kind == HolidayKind::Off ? QStringLiteral("休") : QStringLiteral("班");
}

std::optional<HolidayKind> HolidayKindFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QStringLiteral("off") || t == QStringLiteral("休"))
        return HolidayKind::Off;
    if (t == QStringLiteral("work") || t == QStringLiteral("班"))
        return HolidayKind::Work;
    return std::nullopt;
}

QString HolidayDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate HolidayDateFromText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt();
    if (year < 1900)
        return {};
    return QDate(year, m.captured(2).toInt(), m.captured(3).toInt());
}

Result<QDate> HolidayDateTyped(const QString &text)
{
    const QString shown = text.trimmed();
    const std::optional<TypedDateParts> parts = SplitTypedDate(text);
    if (parts) {
        const int year = parts->year.size() <= 4 ? parts->year.toInt() : kLastHolidayYear + 1;
        if (year < kFirstHolidayYear || year > kLastHolidayYear)
            return Result<QDate>::failure(
                QStringLiteral("日期“%1”的年份超出范围：节假日只能记 %2—%3 年的日期")
                    .arg(shown)
                    .arg(kFirstHolidayYear)
                    .arg(kLastHolidayYear));
        if (const QDate date(year, parts->month, parts->day); date.isValid())
            return date;
    }
    return Result<QDate>::failure(QStringLiteral("日期“%1”无效，应为 年-月-日（如 2025-10-01）").arg(shown));
}

std::optional<QString> HolidayNameProblem(const QString &name)
{
    if (name.size() > kMaxNameLength)
        return QStringLiteral("名称太长（最多 %1 个字符）").arg(kMaxNameLength);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return QStringLiteral("名称中不能有控制字符或换行");
    }
    return std::nullopt;
}

Result<HolidayCalendar> HolidayCalendar::Parse(const QByteArray &input, const QString &fileName)
{
    using R = Result<HolidayCalendar>;
    HolidayCalendar calendar;
    QByteArrayView bytes(input);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
        calendar.m_bom = true;
    }
    calendar.m_crlf = bytes.contains("\r\n");
    const std::vector<QByteArrayView> raw = SplitLines(bytes);
    QMap<QDate, int> lineOf;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const QByteArrayView lineBytes = raw[i];
        if (lineBytes.contains('\0'))
            return R::failure(LineError(fileName, lineNo, QStringLiteral("含有 NUL 字节，不是文本文件")));
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(lineBytes);
        if (decoder.hasError())
            return R::failure(LineError(fileName, lineNo, QStringLiteral("不是 UTF-8 文本")));
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            calendar.m_lines.push_back({text, {}});
            continue;
        }
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList fields = trimmed.split(blanks);
        const QDate date = HolidayDateFromText(fields[0]);
        if (!date.isValid())
            return R::failure(LineError(fileName, lineNo,
                                        QStringLiteral("日期无效：“%1”（应为 年-月-日）").arg(fields[0])));
        if (fields.size() < 2)
            return R::failure(LineError(fileName, lineNo, QStringLiteral("日期后缺少 off 或 work")));
        const std::optional<HolidayKind> kind = HolidayKindFromText(fields[1]);
        if (!kind)
            return R::failure(LineError(
                fileName, lineNo, QStringLiteral("应为 off（休息）或 work（上班）：“%1”").arg(fields[1])));
        const QString name = fields.mid(2).join(u' ');
        if (const auto problem = HolidayNameProblem(name))
            return R::failure(LineError(fileName, lineNo, *problem));
        if (const auto seen = lineOf.constFind(date); seen != lineOf.cend())
            return R::failure(
                LineError(fileName, lineNo,
                          QStringLiteral("日期 %1 已在第 %2 行").arg(HolidayDateText(date)).arg(*seen)));
        lineOf.insert(date, lineNo);
        calendar.m_lines.push_back({text, date});
        calendar.m_entries.insert(date, HolidayEntry{date, *kind, name});
    }
    return calendar;
}

QByteArray HolidayCalendar::ToBytes() const
{
    QByteArray out;
    if (m_bom)
        out += "\xEF\xBB\xBF";
    const char *end = m_crlf ? "\r\n" : "\n";
    if (m_lines.empty()) // an empty calendar still says what the file is for
        out += QByteArray(kNewFileHeader).replace("\n", end);
    for (const Line &line : m_lines) {
        out += line.text.toUtf8();
        out += end;
    }
    return out;
}

QString HolidayCalendar::EntryLine(const HolidayEntry &entry)
{
    QString line = HolidayDateText(entry.date) + u' ' + HolidayKindWord(entry.kind);
    const QString name = entry.name.simplified();
    if (!name.isEmpty())
        line += u' ' + name;
    return line;
}

std::optional<HolidayEntry> HolidayCalendar::Find(const QDate &date) const
{
    const auto it = m_entries.constFind(date);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

std::optional<HolidayKind> HolidayCalendar::KindOf(const QDate &date) const
{
    const auto it = m_entries.constFind(date);
    if (it == m_entries.cend())
        return std::nullopt;
    return it->kind;
}

std::vector<HolidayEntry> HolidayCalendar::Entries() const
{
    return {m_entries.cbegin(), m_entries.cend()};
}

std::vector<HolidayEntry> HolidayCalendar::EntriesOf(int year) const
{
    std::vector<HolidayEntry> entries;
    for (auto it = m_entries.lowerBound(QDate(year, 1, 1)); it != m_entries.cend() && it.key().year() == year;
         ++it)
        entries.push_back(*it);
    return entries;
}

QList<int> HolidayCalendar::Years() const
{
    QList<int> years;
    for (const QDate &date : m_entries.keys()) {
        if (years.isEmpty() || years.back() != date.year())
            years.append(date.year());
    }
    return years;
}

void HolidayCalendar::Set(const HolidayEntry &entry)
{
    SetAll({entry});
}

void HolidayCalendar::SetAll(const std::vector<HolidayEntry> &entries)
{
    // By date, the last of a date winning.
    std::map<QDate, HolidayEntry> wanted;
    for (const HolidayEntry &entry : entries) {
        HolidayEntry stored = entry;
        stored.name = entry.name.simplified();
        wanted.insert_or_assign(stored.date, std::move(stored));
    }
    if (wanted.empty())
        return;
    if (m_lines.empty()) {
        // A new file explains itself before its first date.
        for (const QByteArray &header : QByteArray(kNewFileHeader).split('\n')) {
            if (!header.isEmpty())
                m_lines.push_back({QString::fromUtf8(header), {}});
        }
    }
    // A date the file has already keeps its line, with the new text.
    std::vector<QDate> added; // ascending
    for (const auto &[date, entry] : wanted) {
        if (!m_entries.contains(date))
            added.push_back(date);
        m_entries.insert(date, entry);
    }
    for (Line &line : m_lines) {
        if (!line.date.isValid())
            continue;
        if (const auto it = wanted.find(line.date); it != wanted.end())
            line.text = EntryLine(it->second);
    }
    if (added.empty())
        return;

    // A new date goes after the last line (in the file's order) of an
    // earlier date, or before the first date of the file when none is
    // earlier, so that comments stay beside the dates they speak of; new
    // dates at one place go in date order. The place only moves on as the
    // dates grow, so one pass over the dates sorted and one over the lines
    // put them all in, however many an import brings.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::pair<QDate, std::size_t>> dated; // date, line
    std::size_t firstDated = kNone;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (!m_lines[i].date.isValid())
            continue;
        dated.emplace_back(m_lines[i].date, i);
        if (firstDated == kNone)
            firstDated = i;
    }
    std::sort(dated.begin(), dated.end());
    std::vector<std::pair<std::size_t, QDate>> placed; // after line, date; in line order
    placed.reserve(added.size());
    std::size_t lastEarlier = kNone;
    std::size_t next = 0;
    for (const QDate &date : added) {
        for (; next < dated.size() && dated[next].first < date; ++next)
            lastEarlier =
                lastEarlier == kNone ? dated[next].second : std::max(lastEarlier, dated[next].second);
        placed.emplace_back(lastEarlier, date);
    }
    std::vector<Line> lines;
    lines.reserve(m_lines.size() + added.size());
    auto it = placed.cbegin();
    const auto putWhile = [&](std::size_t after) {
        for (; it != placed.cend() && it->first == after; ++it)
            lines.push_back(Line{EntryLine(m_entries.value(it->second)), it->second});
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i == firstDated)
            putWhile(kNone);
        lines.push_back(std::move(m_lines[i]));
        putWhile(i);
    }
    putWhile(kNone); // a file without dates: at its end
    m_lines = std::move(lines);
}

bool HolidayCalendar::Remove(const QDate &date)
{
    if (!m_entries.remove(date))
        return false;
    m_lines.erase(
        std::remove_if(m_lines.begin(), m_lines.end(), [&date](const Line &l) { return l.date == date; }),
        m_lines.end());
    return true;
}

QString HolidayCalendarPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(kFileName);
}

Result<HolidayCalendar> LoadHolidayCalendar(const QString &dataDir)
{
    using R = Result<HolidayCalendar>;
    const QString path = HolidayCalendarPath(dataDir);
    bool missing = false;
    Result<QByteArray> bytes = ReadRegularFile(path, kMaxFileBytes, &missing);
    if (missing)
        return HolidayCalendar();
    if (!bytes)
        return R::failure(bytes.error());
    return HolidayCalendar::Parse(*bytes, path);
}

Status CheckHolidayCalendarWritable(const QString &dataDir, const HolidayCalendar &calendar)
{
    const QString path = HolidayCalendarPath(dataDir);
    // Replacing a link would write wherever it leads, outside the data
    // directory; the name must hold the file itself.
    if (IsLink(path))
        return Status::failure(QStringLiteral("%1 是符号链接，不写入；请删除这个链接，换成节假日文件本身")
                                   .arg(QDir::toNativeSeparators(path)));
    // Nothing is written that the readers would refuse: every count and
    // view would stop at the calendar then.
    const QByteArray bytes = calendar.ToBytes();
    if (bytes.size() > kMaxFileBytes)
        return Status::failure(
            QStringLiteral("节假日文件将超过 %1 字节，读取时会被拒绝，没有写入").arg(kMaxFileBytes));
    if (const Result<HolidayCalendar> again = HolidayCalendar::Parse(bytes, path); !again)
        return Status::failure(QStringLiteral("节假日文件将无法读取（%1），没有写入").arg(again.error()));
    return {};
}

Status SaveHolidayCalendar(const QString &dataDir, const HolidayCalendar &calendar)
{
    if (Status s = CheckHolidayCalendarWritable(dataDir, calendar); !s)
        return s;
    // Under a name of its own made afresh beside the file, then renamed over
    // it: a stop at any moment leaves the old or the new calendar.
    return WriteWholeFile(HolidayCalendarPath(dataDir), calendar.ToBytes());
}

const HolidayCalendar &ShippedHolidays()
{
    static const HolidayCalendar shipped = [] {
        const QByteArray bytes =
            QByteArray::fromRawData(kShippedHolidayBytes, static_cast<qsizetype>(kShippedHolidaySize));
        Result<HolidayCalendar> parsed = HolidayCalendar::Parse(bytes, QStringLiteral("shipped"));
        // The build's own table; a test keeps it readable.
        return parsed ? *parsed : HolidayCalendar();
    }();
    return shipped;
}

int ImportHolidays(HolidayCalendar &into, const HolidayCalendar &from, const QList<int> &years)
{
    const QSet<int> chosen(years.cbegin(), years.cend());
    std::vector<HolidayEntry> changes;
    for (const HolidayEntry &entry : from.Entries()) {
        if (!chosen.isEmpty() && !chosen.contains(entry.date.year()))
            continue;
        if (into.Find(entry.date) == entry)
            continue;
        changes.push_back(entry);
    }
    into.SetAll(changes);
    return static_cast<int>(changes.size());
}

HolidayImportCount CountHolidayImport(const HolidayCalendar &into, const HolidayCalendar &from,
                                      const QList<int> &years)
{
    const QSet<int> chosen(years.cbegin(), years.cend());
    HolidayImportCount count;
    for (const HolidayEntry &entry : from.Entries()) {
        if (!chosen.isEmpty() && !chosen.contains(entry.date.year()))
            continue;
        const std::optional<HolidayEntry> before = into.Find(entry.date);
        if (!before)
            ++count.added;
        else if (*before != entry)
            ++count.changed;
        else
            ++count.unchanged;
    }
    return count;
}

Result<HolidayCalendar> ReadHolidayFile(const QString &path)
{
    Result<QByteArray> bytes = ReadRegularFile(path, kMaxFileBytes);
    if (!bytes)
        return Result<HolidayCalendar>::failure(bytes.error());
    return HolidayCalendar::Parse(*bytes, path);
}

RestDayRule::RestDayRule(int restDays, std::shared_ptr<const HolidayCalendar> calendar)
    : m_restDays(restDays), m_calendar(std::move(calendar))
{}

bool RestDayRule::IsRestWeekday(int weekday) const
{
    return weekday == m_restDays % 100 || weekday == m_restDays / 100;
}

bool RestDayRule::IsRestDay(const QDate &date) const
{
    if (m_calendar) {
        if (const std::optional<HolidayKind> kind = m_calendar->KindOf(date))
            return *kind == HolidayKind::Off;
    }
    // Qt counts Monday 1 .. Sunday 7; the rest days count Sunday 0.
    return IsRestWeekday(date.dayOfWeek() % 7);
}

std::optional<HolidayEntry> RestDayRule::Holiday(const QDate &date) const
{
    if (!m_calendar)
        return std::nullopt;
    return m_calendar->Find(date);
}

QString CalendarRefusal(const QString &fault)
{
    return QStringLiteral("节假日文件有误，不能统计考勤（改正后再试）：%1").arg(fault);
}

Result<RestDayRule> LoadRestDayRule(const QString &dataDir, int restDays)
{
    Result<HolidayCalendar> loaded = LoadHolidayCalendar(dataDir);
    if (!loaded)
        return Result<RestDayRule>::failure(CalendarRefusal(loaded.error()));
    return RestDayRule(restDays, std::make_shared<const HolidayCalendar>(std::move(*loaded)));
}

} // namespace kq
