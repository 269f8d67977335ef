/*
 * Recognises the three correction prefixes at the head of a stored remark and rewrites a copy of a
 * day's flags to match. IsLockedRemark looks only at the first character, so a remark such as "@x"
 * opens read-only yet gives Correction::None.
 */
#include "core/processing/Corrections.h"

namespace kq {

namespace {
const QString kMorningPrefix = QStringLiteral("@上");
const QString kAfternoonPrefix = QStringLiteral("@下");
const QString kWholeDayPrefix = QStringLiteral("@@");

void Set(DayFlags &flags, std::initializer_list<int> indices, std::int32_t value)
{
    for (int i : indices)
        flags[static_cast<size_t>(i)] = value;
}
} // namespace

Correction CorrectionOf(const QString &remark)
{
    if (remark.startsWith(kMorningPrefix))
        return Correction::Morning;
    if (remark.startsWith(kAfternoonPrefix))
        return Correction::Afternoon;
    if (remark.startsWith(kWholeDayPrefix))
        return Correction::WholeDay;
    return Correction::None;
}

QString CorrectionPrefix(Correction correction)
{
    switch (correction) {
    case Correction::Morning:
        return kMorningPrefix;
    case Correction::Afternoon:
        return kAfternoonPrefix;
    case Correction::WholeDay:
        return kWholeDayPrefix;
    case Correction::None:
        break;
    }
    return {};
}

bool IsLockedRemark(const QString &remark)
{
    return remark.startsWith(u'@');
}

DayFlags ApplyCorrection(DayFlags flags, Correction correction)
{
    switch (correction) {
    // Flags 1 and 3 are the morning's on-time punches, 2 and 4 its late or early ones and 9 its
    // absence; the afternoon uses 5, 7, 6, 8 and 10 the same way.
    case Correction::Morning:
        Set(flags, {1, 3}, 1);
        Set(flags, {2, 4, 9}, 0);
        break;
    case Correction::Afternoon:
        Set(flags, {5, 7}, 1);
        Set(flags, {6, 8, 10}, 0);
        break;
    case Correction::WholeDay:
        Set(flags, {1, 3, 5, 7}, 1);
        Set(flags, {2, 4, 6, 8, 9, 10}, 0);
        break;
    case Correction::None:
        break;
    }
    return flags;
}

} // namespace kq
