#pragma once

#include "core/records/Holidays.h"
#include "core/records/Result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace kq {

struct Session;

// The holiday window's work on the data directory's calendar. Every change
// is written to the disk at once (the file replaced whole) and handed to
// the session, so the other windows count with it; a change that cannot be
// written leaves the file as it was. A change is made under the data
// directory's lock to the file as it is then: one the window made to a day
// that another program has changed since is refused, and the calendar
// shown becomes the file's.
class HolidayEditor final
{
public:
    explicit HolidayEditor(Session &session);

    // Reads the file again; a bad file is reported and edited as empty only
    // after the user was told (the window refuses changes then).
    Status Load();
    bool Readable() const { return m_readable; }
    const HolidayCalendar &Calendar() const { return m_calendar; }
    // Whether the last change found the file changed by another program,
    // and the calendar now holds what the file does: the window shows it
    // again.
    bool Refreshed() const { return m_refreshed; }

    // The years to choose from: the calendar's, the shipped ones, this one,
    // and from December on the next, which offices plan then.
    QList<int> Years(const QDate &today) const;

    // Adds a date the calendar does not have yet.
    Status Add(const QString &dateText, HolidayKind kind, const QString &name);
    // Changes the date `selected` (which may move to another date).
    Status Change(const QDate &selected, const QString &dateText, HolidayKind kind, const QString &name);
    Status Delete(const QDate &date);
    // Puts the shipped dates of `year` in; gives how many were added or changed.
    Result<int> ImportShippedYear(int year);

    // A calendar file read for import, and what it would change.
    struct FileImport
    {
        QString path;
        HolidayCalendar dates;
        HolidayImportCount count;
        QList<int> years; // the years the file holds dates of
        bool Changes() const { return count.added + count.changed > 0; }
    };
    // Reads the file and counts against the calendar; nothing is written.
    Result<FileImport> ReadImportFile(const QString &path) const;
    // The question to ask before the import is written.
    static QString ImportQuestion(const FileImport &import);
    // Puts every date of the file in, as `kqctl holidays import` does.
    Status Import(const FileImport &import);

private:
    // Under the lock: reads the file, applies `change` (which may refuse)
    // and writes what changed.
    Status Commit(const std::function<Status(HolidayCalendar &)> &change);
    void Keep(HolidayCalendar calendar);

    Session &m_session;
    HolidayCalendar m_calendar;
    bool m_readable = true;
    bool m_refreshed = false;
};

// The question the system definition's save asks when the organisation has
// no calendar yet.
QString ShippedHolidaysQuestion();
// After a save: with no calendar file in the data directory, asks whether to
// put the shipped years in. Yes imports them; No leaves an empty calendar
// (the weekly rest days alone) so that the question is not asked again. A
// calendar another program wrote meanwhile is kept.
Status OfferShippedHolidays(Session &session);

} // namespace kq
