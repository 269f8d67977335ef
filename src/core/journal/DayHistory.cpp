/*
 * Collects one member's day history from the change journal. It reads every journal line through
 * Read and keeps the lines whose staff, year, month and position match. Each kept line becomes one
 * text line: the time, who made the change, where, the kind of change in words, and the value
 * before and after. The two local helpers put the kind and the values into words; numeric values
 * are decoded as day status words.
 */
#include "core/journal/DayHistory.h"

#include "core/journal/Journal.h"
#include "core/records/Attendance.h"
#include "core/records/DayStatus.h"
#include "core/records/Text.h"

#include <QJsonObject>

namespace kq::journal {

namespace {

// Kinds without a caption here are shown as their own word, so a new kind still appears, only
// untranslated.
QString WhatCaption(const QString &what)
{
    if (what == u"punch")
        return QStringLiteral("打卡");
    if (what == u"absence")
        return QStringLiteral("缺勤处理");
    if (what == u"remark")
        return QStringLiteral("备注");
    return what;
}

// A status word as the calendar's tooltip says it; a remark by its text.
QString ValueCaption(const QString &what, const QJsonValue &value)
{
    // A remark's before and after are objects carrying a text field; a missing or empty text shows
    // as a placeholder, not as empty quotes.
    if (what == u"remark") {
        const QString text = value.toObject().value(QStringLiteral("text")).toString();
        return text.isEmpty() ? QStringLiteral("（无）") : QStringLiteral("“%1”").arg(text);
    }
    // Other values that are numbers are day status words. A value that is neither a remark nor a
    // number, such as one the line left out, gives an empty caption.
    if (value.isDouble()) {
        const QString text = DecodeDayStatus(static_cast<std::int32_t>(value.toInteger())).text;
        return text.isEmpty() ? QStringLiteral("（空）") : text;
    }
    return {};
}

} // namespace

QStringList DayHistory(const QString &dataDir, const QString &staff, int year, int month, int position)
{
    // Older writers named a member by the attendance record's key, which is
    // the staff number cut to the key's width.
    const QString number = StripSpaces(staff);
    const QString key = StripSpaces(AttendanceKeyOf(number));
    QStringList lines;
    (void)Read(dataDir, [&](const Line &l) {
        const Change &c = l.change;
        // Either spelling of the member matches, and the day is matched on all three of year,
        // month and position, since a position alone repeats every month.
        if ((c.staff == number || c.staff == key) && c.year == year && c.month == month &&
            c.position == position) {
            QString who = l.who.user;
            if (!l.who.host.isEmpty())
                who += u'@' + l.who.host;
            // The place falls back to the program's name when the writer gave no place.
            QString place = l.who.place.isEmpty() ? l.who.program : l.who.place;
            if (!l.who.terminal.isEmpty())
                place += QStringLiteral("（%1）").arg(l.who.terminal);
            lines.append(QStringLiteral("%1  %2  %3  %4：%5 → %6")
                             .arg(l.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), who, place,
                                  WhatCaption(c.what), ValueCaption(c.what, c.before),
                                  ValueCaption(c.what, c.after)));
        }
        // Answering true keeps Read going through every file, so the lines come out in file-year
        // order and, within a file, in line order.
        return true;
    });
    return lines;
}

} // namespace kq::journal
