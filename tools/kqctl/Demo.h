#pragma once

#include "core/records/Staff.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

namespace kqctl {

// The demo organisation: what `kqctl demo` sets up so that new users see a
// working organisation before they define their own. Everything here is
// fixed, so two demos made on the same day are the same.
struct DemoSettings final
{
    QString orgName = QStringLiteral("示范单位");
    QString databaseName = QStringLiteral("KQDEMO");
    int cutoffDay = 25;
    int restDays = 600; // Sunday and Saturday
    QString morningOn = QStringLiteral("8:00");
    QString morningOff = QStringLiteral("12:00");
    QString afternoonOn = QStringLiteral("14:00");
    QString afternoonOff = QStringLiteral("18:00");
    int graceMinutes = 10;
    QString workPassword = QStringLiteral("1234");
};

// The staff register in the order of adding, records 2 onward.
const std::vector<kq::StaffRecord> &DemoMembers();

// The times of day member `member` (index into DemoMembers) punches on `day`:
// none on a rest day, otherwise mostly on time, with late arrivals, early
// departures, forgotten punches and now and then a whole day away. Every time
// lies inside its punch window of the demo schedule.
std::vector<QTime> DemoPunches(int member, const QDate &day);

// The remark the demo's administrator gave that day, if any: corrections
// ("@上", "@下", "@@") for some of the forgotten punches and days away, and a
// plain explanation for some late arrivals.
std::optional<QString> DemoRemark(int member, const QDate &day);

} // namespace kqctl
