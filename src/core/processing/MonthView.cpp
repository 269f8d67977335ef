#include "core/processing/MonthView.h"

#include <cstdlib>

namespace kq {

DayCellLook LookOfDay(const AttendanceDay &day)
{
    DayCellLook look;
    look.tooltip = day.status.text;
    if (day.future)
        return look;
    const auto f = [&day](int k) { return day.status.Flag(k); };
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

QString RemarkProposal(const QString &dayCaption, const QString &statusText)
{
    return dayCaption + QStringLiteral("日备注:(") + statusText + QStringLiteral(") ");
}

} // namespace kq
