/*
 * Appends hash-chained JSON lines to one journal file per year and reads them back. Body writes a
 * compact JSON object; Append cuts its closing brace and adds the h field, so Parse can recover
 * the hashed bytes by dropping a tail of fixed length and restoring the brace. A Journal keeps the
 * last sequence number and hash in memory. Open and FindEnd look for them through ReadEnd, from
 * the newest year's file backwards, and ReadEnd checks only the last two lines. Read walks every
 * file oldest first and reports each problem; CheckEnd, LastLine and AnchorText use ReadEnd
 * without a Journal.
 */
#include "core/journal/Journal.h"

#include "core/records/FileSync.h"
#include "core/records/RegularFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <optional>

namespace kq::journal {

namespace {

const QByteArray kHashKey = QByteArrayLiteral(",\"h\":\"");
// `,"h":"` + the hash + `"}`: every line ends so, which lets a reader find
// the bytes the hash covers without writing the JSON out again.
constexpr qsizetype kTailBytes = 6 + kHashLength + 2;

QString Genesis()
{
    return QString(kHashLength, u'0');
}

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The time is written with the writer's own UTC offset rather than as UTC, so the text reads as
// the writer's clock showed it and still parses back to the same instant.
QString IsoWithOffset(const QDateTime &at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate);
}

// Empty texts and zero numbers are left out of the line. Parse gets back an empty text or 0 for a
// missing key, so leaving them out loses nothing.
void PutText(QJsonObject &o, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        o.insert(key, value);
}

void PutNumber(QJsonObject &o, const QString &key, int value)
{
    if (value != 0)
        o.insert(key, value);
}

// The bytes the hash covers: the compact object without h. Before and after are left out only when
// undefined; a JSON null is still written.
QByteArray Body(qint64 seq, const QDateTime &at, const Actor &who, const Change &c)
{
    QJsonObject o;
    o.insert(QStringLiteral("seq"), seq);
    o.insert(QStringLiteral("at"), IsoWithOffset(at));
    PutText(o, QStringLiteral("program"), who.program);
    PutText(o, QStringLiteral("user"), who.user);
    PutText(o, QStringLiteral("host"), who.host);
    PutText(o, QStringLiteral("place"), who.place);
    PutText(o, QStringLiteral("terminal"), who.terminal);
    o.insert(QStringLiteral("what"), c.what);
    PutText(o, QStringLiteral("staff"), c.staff);
    PutNumber(o, QStringLiteral("year"), c.year);
    PutNumber(o, QStringLiteral("month"), c.month);
    PutNumber(o, QStringLiteral("pos"), c.position);
    if (c.date.isValid())
        o.insert(QStringLiteral("date"), c.date.toString(Qt::ISODate));
    if (!c.before.isUndefined())
        o.insert(QStringLiteral("before"), c.before);
    if (!c.after.isUndefined())
        o.insert(QStringLiteral("after"), c.after);
    PutText(o, QStringLiteral("reason"), c.reason);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The previous line's h comes first, so each h depends on every line before it back to the start.
QString HashOf(const QString &previous, QByteArrayView body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous.toLatin1());
    hash.addData(body);
    return QString::fromLatin1(hash.result().toHex());
}

// Only lowercase hex digits count, which is how toHex writes them.
bool IsHash(QByteArrayView text)
{
    return text.size() == kHashLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A line without its line end: what the hash covers, and the line read.
struct Parsed final
{
    QByteArray body;
    Line line;
};

// The tail is checked before any JSON is parsed. kTailBytes is 6 + 64 + 2 = 72, so for an N-byte
// line the body is its first N−72 bytes plus '}', exactly what Body produced. A line of 72 bytes
// or fewer has no room for the opening '{' and is refused.
std::optional<Parsed> Parse(QByteArrayView raw, QString *why)
{
    const qsizetype size = raw.size();
    if (size <= kTailBytes || !raw.endsWith("\"}") || raw.sliced(size - kTailBytes, 6) != kHashKey ||
        !IsHash(raw.sliced(size - 2 - kHashLength, kHashLength))) {
        *why = QStringLiteral("不以校验值结尾");
        return std::nullopt;
    }
    Parsed p;
    p.body = raw.first(size - kTailBytes).toByteArray() + '}';
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = QStringLiteral("不是 JSON 对象");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    const auto number = [&o](const char *key) { return o.value(QLatin1String(key)).toInt(); };
    Line &l = p.line;
    // A missing or non-numeric seq reads as 0, which the check below refuses. The upper bound 2^53
    // is where a JSON number, held as a double, stops being exact.
    l.seq = o.value(QLatin1String("seq")).toInteger();
    l.at = QDateTime::fromString(text("at"), Qt::ISODate);
    l.change.what = text("what");
    // Numbers stay far below where one more would overflow.
    if (l.seq <= 0 || l.seq > (qint64{1} << 53) || !l.at.isValid() || l.change.what.isEmpty()) {
        *why = QStringLiteral("缺少序号、时间或更改的种类");
        return std::nullopt;
    }
    l.who = Actor{text("program"), text("user"), text("host"), text("place"), text("terminal")};
    Change &c = l.change;
    c.staff = text("staff");
    c.year = number("year");
    c.month = number("month");
    c.position = number("pos");
    c.date = QDate::fromString(text("date"), Qt::ISODate);
    c.before = o.value(QLatin1String("before"));
    c.after = o.value(QLatin1String("after"));
    c.reason = text("reason");
    // The hash is taken from the raw tail already checked by IsHash, not from the parsed JSON,
    // which holds no h key once the tail is cut off.
    l.hash = QString::fromLatin1(raw.sliced(size - 2 - kHashLength, kHashLength));
    return p;
}

// The end of one journal file: its last line's number and hash (0 and
// nothing when it holds no whole line) and, when its last line was cut
// short, the size that keeps the whole lines only.
struct End final
{
    qint64 seq = 0;
    QString hash;
    // -1 means nothing needs cutting. 0 means the whole file is one line cut short.
    qint64 keep = -1;
};

// The last line must read as one of the journal's and follow the line
// before it, so that nothing is added behind a damaged end; the rest of
// the chain is for a check to follow, not for every writer.
Result<End> ReadEnd(QFile &file)
{
    using R = Result<End>;
    // Only the last 2 × (kMaxLineBytes + 1) bytes are read, enough for two lines of the greatest
    // length with their newlines. For a 200 000-byte file, from is 200 000 − 131 074 = 68 926.
    const qint64 size = file.size();
    End end;
    if (size == 0)
        return end;
    // Room for the last two lines.
    const qint64 from = std::max<qint64>(0, size - 2 * (kMaxLineBytes + 1));
    if (!file.seek(from))
        return R::failure(u'：' + file.errorString());
    QByteArray tail = file.read(size - from);
    if (tail.size() != size - from)
        return R::failure(QStringLiteral("：读不出来"));
    // With no newline at the end, everything after the last newline is the cut line. If the tail
    // starts at the file's beginning and holds no newline, keep is 0; if it starts later and holds
    // none, that line is longer than any this program writes.
    if (!tail.endsWith('\n')) {
        const qsizetype cut = tail.lastIndexOf('\n');
        if (cut < 0 && from > 0)
            return R::failure(QStringLiteral("的最后一行过长"));
        end.keep = cut < 0 ? 0 : from + cut + 1;
        tail.truncate(end.keep - from);
        // Nothing left after the cut means the file held no whole line, so seq stays 0 and callers
        // go on to an older year.
        if (tail.isEmpty())
            return end;
    }
    // Chopping the final newline lets lastIndexOf find the end of the line before. The +1 turns
    // "not found" (−1) into 0, the tail's start.
    tail.chop(1);
    const qsizetype lastStart = tail.lastIndexOf('\n') + 1;
    QString why;
    const std::optional<Parsed> last = Parse(QByteArrayView(tail).sliced(lastStart), &why);
    if (!last)
        return R::failure(QStringLiteral("的最后一行无法识别（%1）").arg(why));
    // A last line with no line before it in this file is accepted unlinked; the link from the
    // previous year's file is left to Read.
    if (lastStart > 0) {
        const QByteArrayView before = QByteArrayView(tail).first(lastStart - 1);
        const qsizetype beforeStart = before.lastIndexOf('\n') + 1;
        // Only a line read whole is judged.
        if (beforeStart > 0 || from == 0) {
            const std::optional<Parsed> previous = Parse(before.sliced(beforeStart), &why);
            if (!previous)
                return R::failure(QStringLiteral("的倒数第二行无法识别（%1）").arg(why));
            // The last line's hash must equal SHA-256 of the line before's h and its own body, as
            // Append computed it.
            if (HashOf(previous->line.hash, last->body) != last->line.hash)
                return R::failure(QStringLiteral("的最后一行与前一行的校验值接不上"));
        }
    }
    end.seq = last->line.seq;
    end.hash = last->line.hash;
    return end;
}

// Years gives ascending order, so the end searches get the newest year first.
std::vector<int> NewestFirst(std::vector<int> years)
{
    std::reverse(years.begin(), years.end());
    return years;
}

QString NotAppendable(const QString &path, const QString &why)
{
    return QStringLiteral(
               "更改日志 %1%2，不能再记下更改，这次更改没有保存。请运行 kqctl journal verify 查看。")
        .arg(Shown(path), why);
}

} // namespace

QString FileName(int year)
{
    // The year is padded to four digits (987 gives KQ_RZ_0987.LOG), matching the four-digit
    // pattern in Years.
    return QStringLiteral("KQ_RZ_%1.LOG").arg(year, 4, 10, QLatin1Char('0'));
}

QString PathOf(const QString &dataDir, int year)
{
    return QDir(dataDir).filePath(FileName(year));
}

Change DayWordChange(const QString &what, const QString &staff, int year, int month, int position,
                     const QDate &date, std::int32_t before, std::int32_t after)
{
    Change c;
    c.what = what;
    c.staff = staff;
    c.year = year;
    c.month = month;
    c.position = position;
    c.date = date;
    c.before = before;
    c.after = after;
    return c;
}

Actor ThisProcess(const QString &place)
{
    Actor a;
    a.program = QCoreApplication::applicationName();
    // The login's name as the system's shells pass it on; a process started
    // without one (a service, cron) is named by its home folder.
    for (const char *name : {"USER", "LOGNAME", "USERNAME"}) {
        a.user = qEnvironmentVariable(name);
        if (!a.user.isEmpty())
            break;
    }
    if (a.user.isEmpty())
        a.user = QDir::home().dirName();
    a.host = QSysInfo::machineHostName();
    a.place = place;
    return a;
}

std::vector<int> Years(const QString &dataDir)
{
    // The glob gathers candidates; the anchored pattern then keeps only names with exactly four
    // digits, so a name like KQ_RZ_2024b.LOG is not taken for a year.
    static const QRegularExpression kName(QStringLiteral("^KQ_RZ_([0-9]{4})\\.LOG$"));
    std::vector<int> years;
    const QStringList names =
        QDir(dataDir).entryList({QStringLiteral("KQ_RZ_*.LOG")}, QDir::Files | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = kName.match(name);
        if (m.hasMatch())
            years.push_back(m.captured(1).toInt());
    }
    std::sort(years.begin(), years.end());
    return years;
}

// A new Journal starts as an empty chain: sequence 0 and the genesis hash.
Journal::Journal(QString dataDir) : m_dataDir(std::move(dataDir)), m_lastHash(Genesis()) {}

Result<std::unique_ptr<Journal>> Journal::Open(const QString &dataDir)
{
    // With the constructor private, Open is the only way to get a Journal, and a Journal whose end
    // could not be found is never returned.
    std::unique_ptr<Journal> j(new Journal(dataDir));
    if (Status s = j->FindEnd(); !s)
        return Result<std::unique_ptr<Journal>>::failure(s.error());
    return j;
}

// Syncing the folder after a new file is created keeps the file's entry through a crash. m_created
// lets Append remove a file that a failed first write left empty. m_sizeAfterLastWrite starts at
// the current size, so Append can tell when another writer has grown the file.
Status Journal::OpenYear(int year)
{
    m_file.close();
    const QString path = PathOf(m_dataDir, year);
    const bool existed = QFileInfo::exists(path);
    if (Status s = OpenForAppend(m_file, path); !s)
        return Status::failure(NotAppendable(path, QStringLiteral("：无法打开（%1）").arg(s.error())));
    if (!existed)
        SyncDirectory(m_dataDir);
    m_created = !existed;
    m_year = year;
    m_path = path;
    m_sizeAfterLastWrite = m_file.size();
    return {};
}

// Resets to an empty chain, then tries each year newest first. A file with no whole line is passed
// over, and the chain goes on from the newest year that has one; that year's file is the one left
// open. With no files at all, nothing is open and m_year is 0.
Status Journal::FindEnd()
{
    m_lastSeq = 0;
    m_lastHash = Genesis();
    m_file.close();
    m_year = 0;
    for (const int year : NewestFirst(Years(m_dataDir))) {
        if (Status s = OpenYear(year); !s)
            return s;
        const Result<End> end = ReadEnd(m_file);
        if (!end)
            return Status::failure(NotAppendable(m_path, end.error()));
        if (end->keep >= 0) {
            // The writer died in the middle of the line: its change was
            // never made nor reported, so the bytes are dropped.
            if (!m_file.resize(end->keep) || !SyncToDisk(m_file))
                return Status::failure(NotAppendable(m_path, u'：' + m_file.errorString()));
            m_sizeAfterLastWrite = end->keep;
        }
        // An empty year still has its cut line removed before the search moves on.
        if (end->seq == 0)
            continue;
        m_lastSeq = end->seq;
        m_lastHash = end->hash;
        return {};
    }
    return {};
}

// Runs the same search as FindEnd but only reads: a cut last line is reported through keep and
// left in place, and it is not a refusal.
Status CheckEnd(const QString &dataDir)
{
    for (const int year : NewestFirst(Years(dataDir))) {
        const QString path = PathOf(dataDir, year);
        QFile file;
        if (Status s = OpenRegularFile(file, path); !s)
            return Status::failure(NotAppendable(path, QStringLiteral("：无法读取（%1）").arg(s.error())));
        const Result<End> end = ReadEnd(file);
        if (!end)
            return Status::failure(NotAppendable(path, end.error()));
        if (end->seq != 0)
            return {};
    }
    return {};
}

Result<qint64> Journal::Append(const Actor &who, const Change &change, const QDateTime &at)
{
    using R = Result<qint64>;
    // Another writer (after this one let the lock go and took it again) may
    // have added lines since: the end is found anew.
    if (m_file.isOpen() && m_file.size() != m_sizeAfterLastWrite)
        if (Status s = FindEnd(); !s)
            return R::failure(s.error());
    // Taking the later of the two years keeps sequence numbers rising across files. With m_year
    // 2025 and a clock showing 2024, the line goes into the 2025 file.
    const int year = std::max(at.date().year(), m_year);
    if (!m_file.isOpen() || year != m_year)
        if (Status s = OpenYear(year); !s)
            return R::failure(s.error());
    const qint64 seq = m_lastSeq + 1;
    const QByteArray body = Body(seq, at, who, change);
    const QString hash = HashOf(m_lastHash, body);
    // chopped(1) drops the body's closing '}', so the line is the body without its brace, then
    // `,"h":"`, the hash and `"}` with a newline. Parse undoes exactly this.
    const QByteArray line = body.chopped(1) + kHashKey + hash.toLatin1() + "\"}\n";
    if (line.size() > kMaxLineBytes)
        return R::failure(QStringLiteral("这次更改太大，记不进更改日志，没有保存。"));
    const qint64 before = m_file.size();
    // In deferred mode the sync is skipped here and m_unsynced is set instead, leaving Sync to
    // push the line to disk.
    if (m_file.write(line) != line.size() || (!m_deferred && !SyncToDisk(m_file))) {
        const QString reason = m_file.errorString();
        // What part of the line did land is taken away, so the next line
        // follows a whole one.
        (void)m_file.resize(before);
        (void)SyncToDisk(m_file);
        m_sizeAfterLastWrite = m_file.size();
        // A year's file made for this line alone goes with it.
        if (before == 0 && m_created) {
            m_file.close();
            // With the file closed, the next Append goes through OpenYear again rather than
            // writing to a removed file.
            QFile::remove(m_path);
            SyncDirectory(m_dataDir);
        }
        return R::failure(NotAppendable(m_path, QStringLiteral("：无法写入（%1）").arg(reason)));
    }
    // The size this writer expects, so the next Append can tell whether another writer added lines
    // in between.
    m_sizeAfterLastWrite = before + line.size();
    m_unsynced = m_deferred;
    m_lastSeq = seq;
    m_lastHash = hash;
    return seq;
}

// Does nothing unless a deferred Append has left bytes that were not yet synced.
Status Journal::Sync()
{
    if (!m_unsynced)
        return {};
    if (!SyncToDisk(m_file))
        return Status::failure(NotAppendable(m_path, u'：' + m_file.errorString()));
    m_unsynced = false;
    return {};
}

// A withdrawal is a line of its own, with the taken-back line's sequence number as its after
// value. The earlier line stays in place, so the chain stays whole.
Status Journal::Withdraw(qint64 seq, const Actor &who, const QDateTime &at)
{
    Change c;
    c.what = kWithdrawn;
    c.after = seq;
    const Result<qint64> r = Append(who, c, at);
    return r ? Status() : Status::failure(r.error());
}

// A file that cannot be opened, or whose end does not read, gives nothing rather than an older
// year's end. A folder without journal files gives seq 0 and an empty hash.
std::optional<ChainEnd> LastLine(const QString &dataDir)
{
    for (const int year : NewestFirst(Years(dataDir))) {
        QFile file;
        if (!OpenRegularFile(file, PathOf(dataDir, year)))
            return std::nullopt;
        const Result<End> end = ReadEnd(file);
        if (!end)
            return std::nullopt;
        if (end->seq != 0)
            return ChainEnd{end->seq, end->hash};
    }
    return ChainEnd{};
}

QString AnchorText(const QString &dataDir)
{
    const std::optional<ChainEnd> end = LastLine(dataDir);
    if (!end || end->seq == 0)
        return {};
    // Quotes the sequence number and only the first eight hex digits of the hash.
    return QStringLiteral("更改日志 第 %1 条 %2").arg(end->seq).arg(end->hash.left(8));
}

QString NameOf(Problem::Kind kind)
{
    switch (kind) {
    case Problem::Kind::Unreadable:
        return QStringLiteral("unreadable");
    case Problem::Kind::Unparsable:
        return QStringLiteral("unparsable");
    case Problem::Kind::ChainBroken:
        return QStringLiteral("chain_broken");
    case Problem::Kind::SequenceGap:
        return QStringLiteral("sequence_gap");
    case Problem::Kind::UnendedLine:
        return QStringLiteral("unended_line");
    }
    return {};
}

// Files are read oldest first, and lastSeq and lastHash carry over from file to file, so a year's
// first line must follow the last line of the year before.
Reading Read(const QString &dataDir, const std::function<bool(const Line &)> &visit)
{
    Reading r;
    r.lastHash = Genesis();
    bool chainReported = false;
    for (const int year : Years(dataDir)) {
        const QString path = PathOf(dataDir, year);
        const QString shown = FileName(year);
        QFile file;
        if (Status s = OpenRegularFile(file, path); !s) {
            r.problems.push_back({Problem::Kind::Unreadable, shown, 0, s.error()});
            continue;
        }
        qint64 lineNo = 0;
        while (!file.atEnd()) {
            QByteArray raw = file.readLine(kMaxLineBytes + 1);
            ++lineNo;
            // An empty read while bytes remain is a read error. The rest of that file is skipped,
            // but later years are still read.
            if (raw.isEmpty() && !file.atEnd()) {
                r.problems.push_back({Problem::Kind::Unreadable, shown, lineNo, file.errorString()});
                break;
            }
            // A piece without a newline is either a line longer than allowed, which is skipped so
            // reading goes on, or the file's unended last line, which stops this file.
            if (!raw.endsWith('\n')) {
                if (raw.size() > kMaxLineBytes) {
                    r.problems.push_back(
                        {Problem::Kind::Unparsable, shown, lineNo, QStringLiteral("一行过长")});
                    // Reads the rest of the long line in pieces until its newline or the file's
                    // end.
                    while (!file.atEnd() && !file.readLine(kMaxLineBytes + 1).endsWith('\n')) {
                    }
                    continue;
                }
                r.problems.push_back(
                    {Problem::Kind::UnendedLine, shown, lineNo, QStringLiteral("最后一行没有写完")});
                break;
            }
            raw.chop(1);
            QString why;
            const std::optional<Parsed> parsed = Parse(raw, &why);
            if (!parsed) {
                r.problems.push_back({Problem::Kind::Unparsable, shown, lineNo, why});
                continue;
            }
            Line line = parsed->line;
            line.fileYear = year;
            line.lineNo = lineNo;
            ++r.lines;
            // lastSeq starts at 0, so the first line must be number 1.
            if (line.seq != r.lastSeq + 1)
                r.problems.push_back({Problem::Kind::SequenceGap, shown, lineNo,
                                      QStringLiteral("序号 %1 之后是 %2").arg(r.lastSeq).arg(line.seq)});
            // One break is named once: from a line that does not follow,
            // the chain is followed on from that line.
            if (HashOf(r.lastHash, parsed->body) != line.hash) {
                if (!chainReported)
                    r.problems.push_back({Problem::Kind::ChainBroken, shown, lineNo,
                                          QStringLiteral("序号 %1 的校验值与前一行接不上").arg(line.seq)});
                chainReported = true;
            } else {
                // A line that follows clears the flag, so a later, separate break is named again.
                chainReported = false;
            }
            // Even after a break, the line read becomes the reference for the next one, so one bad
            // line gives one gap or break, not one for every line after it.
            r.lastSeq = line.seq;
            r.lastHash = line.hash;
            // A visit that answers false ends the whole reading at once; the counts cover the
            // lines read so far.
            if (visit && !visit(line))
                return r;
        }
    }
    return r;
}

} // namespace kq::journal
