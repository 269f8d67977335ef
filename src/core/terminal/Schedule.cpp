/*
 * Turns the parameter record's four times and its grace into a schedule in seconds, and classifies
 * a time of day as one of eight punch kinds. ClassifyNow chooses one of four blocks by successive
 * upper bounds, and Arrival or Departure then decides between on time and late or early.
 * NextPunchSpan probes ClassifyNow at each limit to find the stretch open now or next.
 * PunchSpanText formats that stretch for display.
 */
#include "core/terminal/Schedule.h"

#include "core/records/DayStatus.h"
#include "core/records/SysParam.h"
#include "core/records/Text.h"

#include <QTime>

#include <algorithm>
#include <vector>

namespace kq {

namespace {

const Rgb kOnTimeColour{0, 255, 0};
const Rgb kOffTimeColour{255, 0, 0};

// Only off-time kinds get a state label. The two late bits are labelled late and any other
// off-time bit is labelled early; on-time kinds keep an empty label.
PunchKind Kind(std::int32_t bit, int flag, const char16_t *text, bool onTime, Prompt prompt)
{
    PunchKind kind;
    kind.bit = bit;
    kind.flag = flag;
    kind.text = QString::fromUtf16(text);
    kind.clockColour = onTime ? kOnTimeColour : kOffTimeColour;
    if (!onTime)
        kind.stateLabel = (bit == kMorningLate || bit == kAfternoonLate) ? QStringLiteral("[迟到状态]")
                                                                         : QStringLiteral("[早退状态]");
    kind.prompt = prompt;
    return kind;
}

// An arrival block: on time within the grace of the start, late after it.
std::optional<PunchKind> Arrival(std::int32_t t, std::int32_t start, std::int32_t g, const PunchKind &onTime,
                                 const PunchKind &late)
{
    // Take a start of 28800 (8:00) and g = 300. Times 28500 to 29100 are on time, and later ones
    // are late. ClassifyNow caps this block at start + 2g, so late ends at 29400. Before 28500
    // nothing is open.
    if (start - g <= t && t <= start + g)
        return onTime;
    if (start + g < t)
        return late;
    return std::nullopt;
}

// A departure block: on time within the grace of the end, early before it.
std::optional<PunchKind> Departure(std::int32_t t, std::int32_t end, std::int32_t g, const PunchKind &onTime,
                                   const PunchKind &early)
{
    if (end - g <= t && t <= end + g)
        return onTime;
    // Early covers only the grace before the on-time band. With an end of 43200 and g = 300, times
    // 42600 to 42899 are early, 42900 to 43500 are on time, and anything earlier gives nothing.
    if (end - 2 * g <= t && t < end - g)
        return early;
    return std::nullopt;
}

} // namespace

Result<Schedule> LoadSchedule(const SysParamRecord &params)
{
    const auto t1 = ParseTimeOfDay(params.morningOn);
    const auto t2 = ParseTimeOfDay(params.morningOff);
    const auto t3 = ParseTimeOfDay(params.afternoonOn);
    const auto t4 = ParseTimeOfDay(params.afternoonOff);
    if (!t1 || !t2 || !t3 || !t4)
        return Result<Schedule>::failure(QStringLiteral("作息时间无效"));
    Schedule s;
    s.morningOn = *t1;
    s.morningOff = *t2;
    s.afternoonOn = *t3;
    s.afternoonOff = *t4;
    // The grace is kept in seconds, so 5 minutes becomes 300.
    s.grace = params.GraceMinutesAbs() * 60;
    return s;
}

std::array<std::int32_t, 4> PunchWindowCloses(const Schedule &s)
{
    const std::int32_t g = s.grace;
    // Arrivals close at start + 2g and departures at end + g, the last seconds Arrival and
    // Departure still accept inside ClassifyNow's blocks.
    return {s.morningOn + 2 * g, s.morningOff + g, s.afternoonOn + 2 * g, s.afternoonOff + g};
}

std::optional<PunchKind> ClassifyNow(const Schedule &s, std::int32_t t)
{
    // These are built once, on the first call. Their flag numbers 1 to 8 are the decoded day flags
    // that RecordPunch and BuildBoard test.
    static const PunchKind morningOn = Kind(kMorningOn, 1, u"上午上班", true, Prompt::Arrival);
    static const PunchKind morningLate = Kind(kMorningLate, 2, u"上午迟到", false, Prompt::None);
    static const PunchKind morningOff = Kind(kMorningOff, 3, u"上午下班", true, Prompt::Departure);
    static const PunchKind morningEarly = Kind(kMorningEarly, 4, u"上午早退", false, Prompt::None);
    static const PunchKind afternoonOn = Kind(kAfternoonOn, 5, u"下午上班", true, Prompt::Arrival);
    static const PunchKind afternoonLate = Kind(kAfternoonLate, 6, u"下午迟到", false, Prompt::None);
    static const PunchKind afternoonOff = Kind(kAfternoonOff, 7, u"下午下班", true, Prompt::Departure);
    static const PunchKind afternoonEarly = Kind(kAfternoonEarly, 8, u"下午早退", false, Prompt::None);

    const std::int32_t g = s.grace;
    // Once a bound holds, only that block decides. With morningOn 28800, morningOff 43200 and g =
    // 300, t = 36000 passes 29400 and falls under 43800, but Departure gives nothing because 36000
    // is before 42600.
    if (t <= s.morningOn + 2 * g)
        return Arrival(t, s.morningOn, g, morningOn, morningLate);
    if (t <= s.morningOff + 2 * g)
        return Departure(t, s.morningOff, g, morningOff, morningEarly);
    if (t <= s.afternoonOn + 2 * g)
        return Arrival(t, s.afternoonOn, g, afternoonOn, afternoonLate);
    if (t <= s.afternoonOff + 2 * g)
        return Departure(t, s.afternoonOff, g, afternoonOff, afternoonEarly);
    return std::nullopt;
}

std::optional<PunchSpan> NextPunchSpan(const Schedule &s, std::int32_t t)
{
    // The classification compares the time with these limits only, so it
    // can change only at a limit or the second after it; between two such
    // points every second is classified alike.
    const std::int32_t g = s.grace;
    // These are all the values the Arrival and Departure comparisons test against, for the four
    // blocks as ClassifyNow reaches them.
    const std::int32_t limits[] = {
        s.morningOn - g,    s.morningOn + g,        s.morningOn + 2 * g,    s.morningOff - 2 * g,
        s.morningOff - g,   s.morningOff + g,       s.morningOff + 2 * g,   s.afternoonOn - g,
        s.afternoonOn + g,  s.afternoonOn + 2 * g,  s.afternoonOff - 2 * g, s.afternoonOff - g,
        s.afternoonOff + g, s.afternoonOff + 2 * g,
    };
    std::vector<std::int32_t> points;
    for (const std::int32_t x : limits) {
        // The comparisons mix < and <=, so the classification may change at a limit or at the
        // second after it, and both are kept.
        points.push_back(x);
        points.push_back(x + 1);
    }
    std::sort(points.begin(), points.end());
    // Removing duplicates leaves every stretch between neighbouring points non-empty.
    points.erase(std::unique(points.begin(), points.end()), points.end());

    // Before the first point and from the last one on, nothing is open.
    std::optional<PunchSpan> span;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Each point stands for the stretch from itself up to the second before the next point.
        const bool open = ClassifyNow(s, points[i]).has_value();
        if (open && !span)
            span = PunchSpan{points[i], points[i + 1] - 1};
        else if (open)
            span->to = points[i + 1] - 1;
        // A span is finished when a closed stretch follows it or the last pair is reached. It is
        // returned if it reaches `t`; otherwise it is dropped and the search goes on.
        if (span && (!open || i + 2 == points.size())) {
            if (span->to >= t)
                return span;
            if (!open)
                span.reset();
        }
    }
    return std::nullopt;
}

QString PunchSpanText(const PunchSpan &span)
{
    const auto clock = [](std::int32_t seconds) {
        // The clamp keeps the value a valid time of day: a limit such as morningOn − g with
        // morningOn 0 gives −300, which shows as 0:00.
        seconds = std::clamp(seconds, 0, 86399);
        // "H:mm" leaves no leading zero on the hour, so 28200 shows as 7:50.
        return QTime::fromMSecsSinceStartOfDay(seconds * 1000).toString(QStringLiteral("H:mm"));
    };
    return clock(span.from) + QStringLiteral("—") + clock(span.to);
}

} // namespace kq
