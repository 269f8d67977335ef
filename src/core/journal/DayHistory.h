#pragma once

#include <QString>
#include <QStringList>

namespace kq::journal {

// One member's day as the change journal tells it, oldest first, a line a
// change: when, who and where, what, and the value before and after, as the
// processing window shows it beside the day's remark. `staff` is the staff
// number; a day is its attendance month and its place in it.
QStringList DayHistory(const QString &dataDir, const QString &staff, int year, int month, int position);

} // namespace kq::journal
