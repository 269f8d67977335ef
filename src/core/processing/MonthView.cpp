/*
 * Turns one AttendanceDay into the colours and tooltip of its grid cell, and builds the colour
 * legend by passing sample days through the same LookOfDay. TooltipOf picks the text: a future day
 * gets only "尚未到来", a rest day names its holiday or itself plus any punches, a working day gets
 * its status text or "正常", and today under way gets an extra line. RemarkProposal and
 * RemarkCaption format the editor's texts.
 */
#include "core/processing/MonthView.h"

#include <cstdlib>

namespace kq {

namespace {

const QString kNormal = QStringLiteral("正常");
const QString kRestDay = QStringLiteral("休息日");
const QString kNotYet = QStringLiteral("尚未到来");

// The punches of a word, late and early ones included.
int PunchesOf(std::int32_t word)
{
    // Counts set bits among the low eight only: a word with bits 0, 1 and 4 set gives 3.
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
        n += (word >> bit) & 1;
    return n;
}

QString TooltipOf(const AttendanceDay &day)
{
    if (day.future)
        return kNotYet;
    QString text;
    if (day.restDay) {
        // Nobody is expected: no vacancy to report, only what was punched.
        text = day.holiday && day.holiday->kind == HolidayKind::Off
                   ? (day.holiday->name.isEmpty() ? QStringLiteral("节假日")
                                                  : QStringLiteral("节假日：%1").arg(day.holiday->name))
                   : kRestDay;
        if (const int punches = PunchesOf(day.word); punches > 0)
            text += QStringLiteral("（打卡 %1 次）").arg(punches);
    } else {
        text = day.status.text.isEmpty() ? kNormal : day.status.text;
    }
    if (day.underWay)
        text += QStringLiteral("\n今天尚未结束：还没到时间的打卡按准时显示，不计入统计");
    return text;
}

} // namespace

DayCellLook LookOfDay(const AttendanceDay &day)
{
    DayCellLook look;
    look.tooltip = TooltipOf(day);
    // A future day stops here with coloured false, so the grid's own colours stay and only the
    // tooltip is set.
    if (day.future)
        return look;
    const auto f = [&day](int k) { return day.status.Flag(k); };
    // With three on-time flags and one late or early flag: green is 165 minus 50, giving 115, red
    // is 50, and blue is |0 − 50 − 0| = 50. A plain full day gives green 220 alone.
    const int onTime = (f(1) + f(3) + f(5) + f(7)) * 55;
    const int lateOrEarly = (f(2) + f(6) + f(4) + f(8)) * 50;
    const int absent = (f(9) + f(10)) * 30;
    const int missing = std::abs((f(11) + f(12)) * 50 - lateOrEarly - absent);
    look.coloured = true;
    look.back = Rgb::Clamped(lateOrEarly + absent, std::abs(onTime - lateOrEarly), missing);
    look.fore = {255, 255, 255};
    if (day.restDay) {
        look.fore = {128, 250, 128};
        look.back = Rgb{128, 128, 128}.Or(look.back);
    }
    return look;
}

std::vector<LegendEntry> MonthLegend()
{
    const auto entry = [](std::int32_t word, bool restDay, const char16_t *meaning) {
        // The sample day has no date and is neither future nor under way, so LookOfDay colours it
        // from the word and the rest-day flag alone.
        AttendanceDay day;
        day.word = word;
        day.restDay = restDay;
        day.status = DecodeDayStatus(word);
        const DayCellLook look = LookOfDay(day);
        return LegendEntry{look.back, look.fore, QString::fromUtf16(meaning)};
    };
    return {
        entry(kMorningOn | kMorningOff | kAfternoonOn | kAfternoonOff, false, u"正常"),
        entry(kMorningLate | kMorningOff | kAfternoonOn | kAfternoonOff, false, u"迟到早退"),
        entry(kMorningOn | kAfternoonOn | kAfternoonOff, false, u"缺卡一次"),
        entry(kMorningOn | kMorningOff, false, u"半天空缺"),
        entry(0, false, u"全天空缺"),
        entry(kMorningAbsent | kAfternoonAbsent, false, u"全天缺勤"),
        entry(0, true, u"休息日"),
        // The grid's own colours of a working day in the ending month.
        LegendEntry{RunColoursOf(false, false).back, RunColoursOf(false, false).fore, kNotYet},
    };
}

QString RemarkProposal(const QString &dayCaption, const QString &statusText)
{
    // For caption "5" and status "迟到" this gives "5日备注:(迟到) ".
    return dayCaption + QStringLiteral("日备注:(") + statusText + QStringLiteral(") ");
}

QString RemarkCaption(const QString &name, const QString &staffNumber, const QDate &date)
{
    const QString day = QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    if (name.isEmpty())
        return QStringLiteral("未选职工：%1 的备注不会保存").arg(day);
    return QStringLiteral("写入：%1（%2） %3 的备注").arg(name, staffNumber, day);
}

} // namespace kq
