#pragma once

#include "core/records/Result.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kq {

// A day the calendar names: a day off (a public holiday, or a weekday
// moved into one) or a make-up working day (a weekend day worked in
// exchange).
enum class HolidayKind { Off, Work };

// "off" / "work", the words of the calendar file.
QString HolidayKindWord(HolidayKind kind);
// "休" / "班", as the windows show them.
QString HolidayKindCaption(HolidayKind kind);
// Takes the file's words and the windows' captions; nothing for anything else.
std::optional<HolidayKind> HolidayKindFromText(const QString &text);

struct HolidayEntry final
{
    QDate date;
    HolidayKind kind = HolidayKind::Off;
    QString name;
    friend bool operator==(const HolidayEntry &, const HolidayEntry &) = default;
};

// The years a calendar holds dates of.
inline constexpr int kFirstHolidayYear = 1900;
inline constexpr int kLastHolidayYear = 9999;

// A date as the calendar file writes it (2025-10-01), and as it reads one
// (2025-10-01 or 2025-10-1; years 1900 to 9999).
QString HolidayDateText(const QDate &date);
QDate HolidayDateFromText(const QString &text);
// A date as a user types one (2025-10-01, 2025/10/1, 2025.10.1 or
// 2025年10月1日); the message names the years allowed when only the year is
// wrong, else the form.
Result<QDate> HolidayDateTyped(const QString &text);
// Refuses a name the file could not carry on one line.
std::optional<QString> HolidayNameProblem(const QString &name);

// The holiday calendar of the data directory, KQ_JJR.TXT: UTF-8 text, one
// date a line ("2025-10-01 off 国庆节"), comments and blank lines kept as
// they are when the program changes the file.
class HolidayCalendar final
{
public:
    // `fileName` names the file in the messages ("KQ_JJR.TXT:7: ...").
    static Result<HolidayCalendar> Parse(const QByteArray &bytes, const QString &fileName);
    QByteArray ToBytes() const;

    bool IsEmpty() const { return m_entries.isEmpty(); }
    int Size() const { return static_cast<int>(m_entries.size()); }
    std::optional<HolidayEntry> Find(const QDate &date) const;
    std::optional<HolidayKind> KindOf(const QDate &date) const;
    std::vector<HolidayEntry> Entries() const; // by date
    std::vector<HolidayEntry> EntriesOf(int year) const;
    QList<int> Years() const; // ascending

    // Adds the date or changes its line.
    void Set(const HolidayEntry &entry);
    // The same for many dates at once, in one pass over the file's lines
    // (an import of a large file); the last entry of a date wins.
    void SetAll(const std::vector<HolidayEntry> &entries);
    bool Remove(const QDate &date);

private:
    struct Line final
    {
        QString text;
        QDate date; // invalid for a comment or blank line
    };
    static QString EntryLine(const HolidayEntry &entry);

    std::vector<Line> m_lines;
    QMap<QDate, HolidayEntry> m_entries;
    bool m_bom = false;
    bool m_crlf = false;
};

// KQ_JJR.TXT in the data directory.
QString HolidayCalendarPath(const QString &dataDir);
// A missing file is an empty calendar (weekly rest days alone). Only a
// regular file of a few megabytes is read: a link, a device or a FIFO
// under the name is refused, never followed or waited on.
Result<HolidayCalendar> LoadHolidayCalendar(const QString &dataDir);
// Replaces the file whole: a temporary file beside it, pushed to the disk,
// renamed over the old one, so a stop at any moment leaves the old or the
// new calendar and never a part of one. Refuses a calendar its reader would
// refuse (too large), and a link standing under the file's name. The caller
// holds the data directory's lock and changed what it read under it.
Status SaveHolidayCalendar(const QString &dataDir, const HolidayCalendar &calendar);
// What SaveHolidayCalendar refuses before it writes: a link under the name,
// a file its readers would refuse.
Status CheckHolidayCalendarWritable(const QString &dataDir, const HolidayCalendar &calendar);

// The State Council's holidays and make-up days shipped with the program.
const HolidayCalendar &ShippedHolidays();
// Puts the dates of `from` for the chosen years (all when empty) into
// `into`; gives how many dates were added or changed.
int ImportHolidays(HolidayCalendar &into, const HolidayCalendar &from, const QList<int> &years = {});

// What an import of `from` (the chosen years, all when empty) would do to
// `into`: dates new to it, dates it has with another kind or name, and
// dates it has already.
struct HolidayImportCount final
{
    int added = 0;
    int changed = 0;
    int unchanged = 0;
};
HolidayImportCount CountHolidayImport(const HolidayCalendar &into, const HolidayCalendar &from,
                                      const QList<int> &years = {});

// A calendar file to import, read whole and checked line by line before
// anything is written; the messages name the file (and the line). Read as
// the calendar is: a regular file within the same size.
Result<HolidayCalendar> ReadHolidayFile(const QString &path);

// A day is a rest day when the calendar gives it off, or when its weekday
// is a weekly rest day (second * 100 + first) that the calendar does not
// make a working day. Every view, count and mark asks this one rule.
class RestDayRule final
{
public:
    RestDayRule() = default;
    explicit RestDayRule(int restDays, std::shared_ptr<const HolidayCalendar> calendar = {});

    bool IsRestDay(const QDate &date) const;
    bool IsRestWeekday(int weekday) const;
    // What the calendar says of the date, if anything.
    std::optional<HolidayEntry> Holiday(const QDate &date) const;
    int RestDays() const { return m_restDays; }
    const std::shared_ptr<const HolidayCalendar> &Calendar() const { return m_calendar; }

private:
    int m_restDays = 0;
    std::shared_ptr<const HolidayCalendar> m_calendar;
};

// What every count and view says of a calendar it cannot read: it names
// the fault (file and line) and counts nothing. The weekly rest days alone
// would give other figures than the office's holidays, with nothing on the
// paper to tell them apart.
QString CalendarRefusal(const QString &fault);

// The rest-day rule of a data directory: `restDays` and its calendar. A
// calendar that cannot be read is refused with CalendarRefusal.
Result<RestDayRule> LoadRestDayRule(const QString &dataDir, int restDays);

} // namespace kq
