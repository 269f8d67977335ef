#pragma once

#include "core/journal/Journal.h"
#include "core/records/Calendar.h"
#include "core/records/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kq::reg {

class Register;

// A month the office has signed is closed: no writer changes its days
// again until it is reopened with a reason. The months closed are kept in
// KQ_YJ.TXT in the data directory (UTF-8, replaced whole), one line each:
//   2026-11<TAB>2026-12-01T09:30:00+08:00<TAB>seq<TAB>h<TAB>user@host
// where seq and h are the close's own line in the change journal, which
// holds every close and reopening and can rebuild the file.

inline const QString kClosedMonthsName = QStringLiteral("KQ_YJ.TXT");
QString ClosedMonthsPath(const QString &dataDir);

struct ClosedMonth final
{
    AttendanceMonth month;
    QDateTime at;
    qint64 seq = 0;
    QString hash;
    QString by;
};

struct ClosedMonths final
{
    std::vector<ClosedMonth> months; // in the order of the months

    const ClosedMonth *Find(AttendanceMonth month) const;
};

// "2026年11月": how messages name a month.
QString MonthName(AttendanceMonth month);

// A missing file closes nothing; a line that does not read is refused with
// the file and the line's number.
Result<ClosedMonths> ReadClosedMonths(const QString &dataDir);
Status WriteClosedMonths(const QString &dataDir, const ClosedMonths &closed);

// What a sheet, a workbook or a report says of a closed month:
// "已月结 2026-12-01 09:30 更改日志 1a2b3c4d".
QString ClosedMark(const ClosedMonth &closed);
// What a printed sheet or a workbook of `month` quotes below its signature:
// the journal's state ("更改日志 第 N 条 h"), led by the close's mark when
// the month is closed.
QString PaperMark(const QString &dataDir, AttendanceMonth month);
// The close of `month`, when it is closed and the list reads.
std::optional<ClosedMonth> CloseOf(const QString &dataDir, AttendanceMonth month);
// Why a writer refuses to change a day of a closed month.
QString ClosedRefusal(const ClosedMonth &closed);

// The one question every writer of a day asks: whether `month` may still
// change. A closed-months file that does not read refuses every month, as a
// damaged register does.
Status RequireOpenMonth(const QString &dataDir, AttendanceMonth month);

// The day changes the journal knows: a writer that journals one of them for
// a closed month is refused at its journal line.
bool IsDayChange(const journal::Change &change);

// A member whose month holds vacancies or absences that no remark explains.
struct Unexplained final
{
    QString staff;
    QString name;
    int days = 0;
};

// Closing: the month's last day must have passed (`today` is after it), and
// the month not be closed already. The close is journaled, and its own line's
// number and h recorded; the caller holds the register (and has made the
// backup).
Result<ClosedMonth> CloseMonth(Register &reg, AttendanceMonth month, int cutoff, const QDate &today,
                               const QDateTime &at);
// Reopening asks a reason, which the journal keeps.
Status ReopenMonth(Register &reg, AttendanceMonth month, const QString &reason);
// Refusals a close gives before it journals anything, for a window or the
// tool to show before it asks to go on.
Status CheckClosable(const QString &dataDir, AttendanceMonth month, int cutoff, const QDate &today);

// The members of the register whose month has unexplained vacancies or
// absences ("未说明"), as the summary counts them.
Result<std::vector<Unexplained>> UnexplainedMembers(const QString &dataDir, AttendanceMonth month, int cutoff,
                                                    const RestDayRule &rest);

// The closed months as the journal's closes and reopenings leave them, for
// the repair of a damaged file.
ClosedMonths ClosedMonthsFromJournal(const QString &dataDir);

} // namespace kq::reg
