/*
 * Keeps the list of closed attendance months in a text file in the data directory and ties each
 * close to the change journal. Closing and reopening first write a journal change and then rewrite
 * the whole file; if that write fails, the journal change is withdrawn. RequireOpenMonth refuses
 * any month the file lists. Reading is strict: one bad line, a repeated month or an unreadable
 * file fails every read. ClosedMonthsFromJournal rebuilds the list by replaying the journal's
 * close and reopen lines.
 */
#include "core/register/ClosedMonths.h"

#include "core/processing/MonthDays.h"
#include "core/records/RegularFile.h"
#include "core/records/Staff.h"
#include "core/records/Text.h"
#include "core/records/WholeFile.h"
#include "core/register/Register.h"
#include "core/summary/Summary.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kq::reg {

namespace {

// Size limit passed to ReadRegularFile for the closed-months file.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Written first by WriteClosedMonths; ReadClosedMonths skips it as a line starting with #.
const QString kHeading =
    QStringLiteral("# 已月结的考勤月：月份、月结时间、更改日志中月结那一行的序号和 h、月结人\n");

QString MonthKey(AttendanceMonth month)
{
    // Zero-padded key, so month 9 of 2003 becomes "2003-09"; the read pattern expects exactly
    // these four and two digits.
    return QStringLiteral("%1-%2")
        .arg(month.year, 4, 10, QLatin1Char('0'))
        .arg(month.index, 2, 10, QLatin1Char('0'));
}

void Sort(ClosedMonths &closed)
{
    // Orders by year, then by month index; the list is sorted after each read, after each close
    // and after each journal rebuild.
    std::sort(closed.months.begin(), closed.months.end(), [](const ClosedMonth &a, const ClosedMonth &b) {
        return a.month.year != b.month.year ? a.month.year < b.month.year : a.month.index < b.month.index;
    });
}

} // namespace

QString MonthName(AttendanceMonth month)
{
    return QStringLiteral("%1年%2月").arg(month.year).arg(month.index);
}

QString ClosedMonthsPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(kClosedMonthsName);
}

// A linear search that returns the first match; ReadClosedMonths refuses a file that lists a month
// twice.
const ClosedMonth *ClosedMonths::Find(AttendanceMonth month) const
{
    for (const ClosedMonth &c : months) {
        if (c.month == month)
            return &c;
    }
    return nullptr;
}

Result<ClosedMonths> ReadClosedMonths(const QString &dataDir)
{
    using R = Result<ClosedMonths>;
    const QString path = ClosedMonthsPath(dataDir);
    bool missing = false;
    const Result<QByteArray> bytes = ReadRegularFile(path, kMaxFileBytes, &missing);
    // A missing file means no month is closed.
    if (missing)
        return ClosedMonths{};
    if (!bytes)
        return R::failure(bytes.error());
    // Five tab-separated fields: YYYY-MM, an ISO time, the journal sequence (up to 16 digits), the
    // journal hash as 64 lowercase hex digits, and the closer, which may be empty.
    static const QRegularExpression line(
        QStringLiteral("^([0-9]{4})-([0-9]{2})\\t([^\\t]+)\\t([0-9]{1,16})\\t([0-9a-f]{64})\\t([^\\t]*)$"));
    ClosedMonths closed;
    const QList<QByteArray> lines = bytes->split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Carriage returns are removed so lines ending in CRLF still match; blank lines and lines
        // starting with # are skipped.
        const QString text = QString::fromUtf8(lines[i]).remove(u'\r');
        if (text.trimmed().isEmpty() || text.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch m = line.match(text);
        ClosedMonth c;
        if (m.hasMatch()) {
            // AttendanceMonth takes the month index first and the year second.
            c.month = {m.captured(2).toInt(), m.captured(1).toInt()};
            c.at = QDateTime::fromString(m.captured(3), Qt::ISODate);
            c.seq = m.captured(4).toLongLong();
            c.hash = m.captured(5);
            c.by = m.captured(6);
        }
        // A month outside 1-12, a time that does not parse, or a second line for the same month
        // fails the whole read; the message names the 1-based line and its first 80 characters.
        if (!m.hasMatch() || c.month.index < 1 || c.month.index > 12 || !c.at.isValid() ||
            closed.Find(c.month))
            return R::failure(QStringLiteral("月结记录 %1 第 %2 行无法读取：“%3”；运行 kqctl repair --apply "
                                             "按更改日志重建它")
                                  .arg(QDir::toNativeSeparators(path))
                                  .arg(i + 1)
                                  .arg(text.left(80)));
        closed.months.push_back(c);
    }
    Sort(closed);
    return closed;
}

Status WriteClosedMonths(const QString &dataDir, const ClosedMonths &closed)
{
    QString text = kHeading;
    // Tabs and line breaks are removed from the closer so it cannot split the line; the other
    // fields are written in the form the read pattern expects.
    for (const ClosedMonth &c : closed.months)
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                    .arg(MonthKey(c.month), c.at.toString(Qt::ISODate))
                    .arg(c.seq)
                    .arg(c.hash, QString(c.by).remove(u'\t').remove(u'\n').remove(u'\r'));
    return WriteWholeFile(ClosedMonthsPath(dataDir), text.toUtf8());
}

QString ClosedMark(const ClosedMonth &closed)
{
    // Short form of a close: the time to the minute and the first 8 characters of the journal
    // hash.
    return QStringLiteral("已月结 %1 更改日志 %2")
        .arg(closed.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), closed.hash.left(8));
}

std::optional<ClosedMonth> CloseOf(const QString &dataDir, AttendanceMonth month)
{
    const Result<ClosedMonths> closed = ReadClosedMonths(dataDir);
    // An unreadable file counts as an open month here, whereas RequireOpenMonth fails on it.
    if (!closed)
        return std::nullopt;
    if (const ClosedMonth *c = closed->Find(month))
        return *c;
    return std::nullopt;
}

QString PaperMark(const QString &dataDir, AttendanceMonth month)
{
    QString anchor = journal::AnchorText(dataDir);
    const std::optional<ClosedMonth> closed = CloseOf(dataDir, month);
    if (!closed)
        return anchor;
    // Without a journal anchor the mark is the close alone; otherwise the two are joined.
    return anchor.isEmpty() ? ClosedMark(*closed) : ClosedMark(*closed) + QStringLiteral("；") + anchor;
}

QString ClosedRefusal(const ClosedMonth &closed)
{
    return QStringLiteral("%1的考勤已于 %2 月结（更改日志 第 %3 条 %4），不能再更改；"
                          "需要更改时请先重新打开这个月（kqctl month reopen）")
        .arg(MonthName(closed.month), closed.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(closed.seq)
        .arg(closed.hash.left(8));
}

Status RequireOpenMonth(const QString &dataDir, AttendanceMonth month)
{
    const Result<ClosedMonths> closed = ReadClosedMonths(dataDir);
    if (!closed)
        return Status::failure(closed.error());
    if (const ClosedMonth *c = closed->Find(month))
        return Status::failure(ClosedRefusal(*c));
    return {};
}

bool IsDayChange(const journal::Change &change)
{
    // Only punch, absence and remark changes that carry a year and a month count as changes to a
    // day.
    return change.year > 0 && change.month > 0 &&
           (change.what == u"punch" || change.what == u"absence" || change.what == u"remark");
}

Status CheckClosable(const QString &dataDir, AttendanceMonth month, int cutoff, const QDate &today)
{
    const Result<ClosedMonths> closed = ReadClosedMonths(dataDir);
    if (!closed)
        return Status::failure(closed.error());
    if (const ClosedMonth *c = closed->Find(month))
        return Status::failure(QStringLiteral("%1已于 %2 月结").arg(MonthName(month), ClosedMark(*c)));
    const QDate last = MonthEnd(month, cutoff);
    // A month can be closed only after its last day: a month that ends on the 25th can be closed
    // from the 26th on. An invalid today always refuses.
    if (!today.isValid() || today <= last)
        return Status::failure(QStringLiteral("%1到 %2 才结束，过了这一天才能月结")
                                   .arg(MonthName(month), last.toString(QStringLiteral("yyyy-MM-dd"))));
    return {};
}

Result<ClosedMonth> CloseMonth(Register &reg, AttendanceMonth month, int cutoff, const QDate &today,
                               const QDateTime &at)
{
    using R = Result<ClosedMonth>;
    if (Status s = CheckClosable(reg.DataDir(), month, cutoff, today); !s)
        return R::failure(s.error());
    Result<ClosedMonths> closed = ReadClosedMonths(reg.DataDir());
    if (!closed)
        return R::failure(closed.error());
    journal::Change change;
    change.what = QStringLiteral("month_close");
    change.year = month.year;
    change.month = month.index;
    // The journal line is written before the file, so its sequence and hash can go into the entry.
    const Result<qint64> seq = reg.JournalChange(change);
    if (!seq)
        return R::failure(seq.error());
    // The closer is recorded as user@host of this process.
    const journal::Actor who = journal::ThisProcess(QString());
    ClosedMonth c{month, at, *seq, reg.LastJournalHash(), who.user + u'@' + who.host};
    closed->months.push_back(c);
    Sort(*closed);
    reg.ForgetClosedMonths();
    if (Status s = WriteClosedMonths(reg.DataDir(), *closed); !s) {
        // If the file cannot be written, the journal line is withdrawn so that a replay of the
        // journal shows no close that the file lacks.
        reg.WithdrawChange(*seq);
        return R::failure(s.error());
    }
    return c;
}

Status ReopenMonth(Register &reg, AttendanceMonth month, const QString &reason)
{
    // A reason is required; it is stored trimmed in the journal line.
    if (reason.trimmed().isEmpty())
        return Status::failure(QStringLiteral("重新打开一个已月结的月份需要说明原因"));
    Result<ClosedMonths> closed = ReadClosedMonths(reg.DataDir());
    if (!closed)
        return Status::failure(closed.error());
    if (!closed->Find(month))
        return Status::failure(QStringLiteral("%1没有月结，不用重新打开").arg(MonthName(month)));
    journal::Change change;
    change.what = QStringLiteral("month_reopen");
    change.year = month.year;
    change.month = month.index;
    change.reason = reason.trimmed();
    const Result<qint64> seq = reg.JournalChange(change);
    if (!seq)
        return Status::failure(seq.error());
    // Every entry for the month is removed before the list is rewritten, withdrawing the journal
    // line on failure as for a close.
    std::erase_if(closed->months, [&month](const ClosedMonth &c) { return c.month == month; });
    reg.ForgetClosedMonths();
    if (Status s = WriteClosedMonths(reg.DataDir(), *closed); !s) {
        reg.WithdrawChange(*seq);
        return s;
    }
    return {};
}

Result<std::vector<Unexplained>> UnexplainedMembers(const QString &dataDir, AttendanceMonth month, int cutoff,
                                                    const RestDayRule &rest)
{
    using R = Result<std::vector<Unexplained>>;
    StaffFile staff(dataDir);
    AttendanceFile attendance(dataDir);
    RemarksFile remarks(dataDir);
    if (Status s = staff.OpenReadOnly(); !s)
        return R::failure(s.error());
    if (Status s = attendance.OpenReadOnly(); !s)
        return R::failure(s.error());
    // The remarks file is optional; when it is missing, the unopened RemarksFile is passed to the
    // month reader.
    if (QFileInfo::exists(RemarksFile::PathIn(dataDir)))
        if (Status s = remarks.OpenReadOnly(); !s)
            return R::failure(s.error());
    std::vector<Unexplained> found;
    const int last = staff.LastRecordNo();
    // Members 2 to the header's last record; only live members are counted.
    for (int no = 2; no <= last; ++no) {
        const StaffRecord member = staff.Read(no);
        if (!member.IsLive())
            continue;
        int days = 0;
        for (const AttendanceDay &day :
             ReadAttendanceMonth(attendance.Read(no), month, cutoff, rest, remarks)) {
            const MonthTotals counted = CountDay(day);
            // A day counts when it has a vacancy or an absence and no remark. A member with one or
            // more such days is listed with that count and the name's spaces normalised.
            if (!day.hasRemark && (counted.vacancy > 0 || counted.absence > 0))
                ++days;
        }
        if (days > 0)
            found.push_back({member.Key(), NormalizeSpaces(member.name), days});
    }
    return found;
}

ClosedMonths ClosedMonthsFromJournal(const QString &dataDir)
{
    // A close or reopening its writer took back was never made.
    QSet<qint64> withdrawn;
    // The first pass collects the sequence numbers that withdrawal lines name. The second replays
    // the journal in order, so a later close or reopen of a month replaces an earlier one.
    journal::Read(dataDir, [&withdrawn](const journal::Line &line) {
        if (line.change.what == journal::kWithdrawn)
            withdrawn.insert(line.change.after.toInteger());
        return true;
    });
    ClosedMonths closed;
    journal::Read(dataDir, [&closed, &withdrawn](const journal::Line &line) {
        const AttendanceMonth month{line.change.month, line.change.year};
        const bool close = line.change.what == u"month_close";
        if ((!close && line.change.what != u"month_reopen") || withdrawn.contains(line.seq))
            return true;
        // Any entry for the month is removed first: a reopen leaves none, and a close puts in a
        // fresh one with the line's time, sequence, hash and actor.
        std::erase_if(closed.months, [&month](const ClosedMonth &c) { return c.month == month; });
        if (close)
            closed.months.push_back(
                {month, line.at, line.seq, line.hash, line.who.user + u'@' + line.who.host});
        return true;
    });
    Sort(closed);
    return closed;
}

} // namespace kq::reg
