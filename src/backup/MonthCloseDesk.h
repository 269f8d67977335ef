#pragma once

#include "backup/Backup.h"
#include "core/journal/Journal.h"
#include "core/records/Calendar.h"
#include "core/records/Holidays.h"
#include "core/records/Result.h"
#include "core/register/ClosedMonths.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kq::reg {
class Register;
}

namespace kq::backup {

// What closing and reopening a month do, for the tool and for the summary
// window, which only shows the answers.

struct MonthCloseReport final
{
    reg::ClosedMonth closed;
    // The backup of the month as it was signed; empty with `backupProblem`
    // saying why when it could not be made (the month is closed all the same).
    QString backupPath;
    QString backupProblem;
    QString copyWarning; // why the second folder has no copy, when it should
};

// Closes `month` in the register held by the caller, then makes the
// month-close backup.
Result<MonthCloseReport> CloseAndBackUp(reg::Register &reg, const Sources &sources, AttendanceMonth month,
                                        int cutoff, const QDate &today, const QDateTime &at,
                                        const QString &secondFolder);

// The question to confirm a close with: refused as the close itself would
// be (a month not ended, or closed already); names the members whose days
// nobody explained, and how many days each, by the calendar as it stands in
// the data directory.
Result<QString> CloseQuestion(const QString &dataDir, AttendanceMonth month, int cutoff, int restDays,
                              const QDate &today);

// Closes the month under the data directory's lock, journaled as done by
// `who`.
Result<MonthCloseReport> CloseNow(const Sources &sources, AttendanceMonth month, int cutoff,
                                  const QDate &today, const QDateTime &at, const QString &secondFolder,
                                  const journal::Actor &who);
QString ClosedText(const MonthCloseReport &report);

// Reopens the month under the data directory's lock with `reason`.
Status ReopenNow(const QString &dataDir, AttendanceMonth month, const QString &reason,
                 const journal::Actor &who);
// What the window asks before it reopens a closed month.
QString ReopenQuestion(const reg::ClosedMonth &closed);

} // namespace kq::backup
