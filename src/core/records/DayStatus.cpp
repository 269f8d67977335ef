/*
 * Turns a day's status word into one flag per bit, a missing-punch count for each half-day and a
 * slash-separated text of what went wrong. Each half checks first whether all of its bits are
 * unset, then whether it is absent, then each on/off pair. A pair with neither of its bits set
 * adds one missing punch.
 */
#include "core/records/DayStatus.h"

namespace kq {

DayStatus DecodeDayStatus(std::int32_t word)
{
    DayStatus s;
    DayFlags &f = s.flags;
    f[0] = word;
    int set = 0;
    for (int k = 1; k <= 10; ++k) {
        f[static_cast<size_t>(k)] = (word & (1 << (k - 1))) != 0 ? 1 : 0;
        set += f[static_cast<size_t>(k)];
    }
    // With no bit set at all, the whole day is missing: two punches in each half.
    if (set == 0) {
        s.text = QStringLiteral("全天空缺");
        f[11] = 2;
        f[12] = 2;
        return s;
    }
    QString &text = s.text;
    if (f[1] + f[2] + f[3] + f[4] + f[9] == 0) {
        text = QStringLiteral("上午空缺/");
    } else if (f[9] == 1) {
        text = QStringLiteral("上午缺勤/");
    } else {
        if (f[1] == 0 && f[2] == 0) {
            text = QStringLiteral("上午上班空缺/");
            f[11] = 1;
        }
        if (f[2] == 1)
            text = QStringLiteral("上午迟到/");
        if (f[3] == 0 && f[4] == 0) {
            text += QStringLiteral("上午下班空缺/");
            f[11] += 1;
        }
        if (f[4] == 1)
            text += QStringLiteral("上午早退/");
    }
    if (f[5] + f[6] + f[7] + f[8] + f[10] == 0) {
        text += QStringLiteral("下午空缺/");
        f[12] = 2;
        return s;
    }
    // An absent afternoon ends the text without a closing slash and leaves its missing count at 0.
    if (f[10] == 1) {
        text += QStringLiteral("下午缺勤");
        return s;
    }
    if (f[5] == 0 && f[6] == 0) {
        text += QStringLiteral("下午上班空缺/");
        f[12] = 1;
    }
    if (f[6] == 1)
        text += QStringLiteral("下午迟到/");
    if (f[7] == 0 && f[8] == 0) {
        text += QStringLiteral("下午下班空缺/");
        f[12] += 1;
    }
    if (f[8] == 1)
        text += QStringLiteral("下午早退/");
    return s;
}

} // namespace kq
