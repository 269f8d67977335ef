#pragma once

#include "core/records/DayStatus.h"
#include "core/records/Result.h"
#include "core/records/Rgb.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kq {

struct SysParamRecord;

// The day's four schedule times in seconds since midnight and the grace in
// seconds. Kept in 32 bits so that any grace the parameter file can hold
// works.
struct Schedule final
{
    std::int32_t morningOn = 0;    // T1
    std::int32_t morningOff = 0;   // T2
    std::int32_t afternoonOn = 0;  // T3
    std::int32_t afternoonOff = 0; // T4
    std::int32_t grace = 0;        // g

    // The end of the working day: the afternoon end plus the grace.
    std::int32_t DayOver() const { return afternoonOff + grace; }
};

// The last second of the day at which each of the four punches can still
// be made, late or early ones included, in the order morning arrival,
// morning departure, afternoon arrival, afternoon departure: an arrival
// until twice the grace after its time, a departure until the grace after
// its time, as ClassifyNow takes them.
std::array<std::int32_t, 4> PunchWindowCloses(const Schedule &schedule);
// The on-time bit of each of the four punches, in the same order.
inline constexpr std::array<std::int32_t, 4> kOnTimeBits = {kMorningOn, kMorningOff, kAfternoonOn,
                                                            kAfternoonOff};

// Fails when a time field is not a time of day, which leaves the terminal
// without punch windows.
Result<Schedule> LoadSchedule(const SysParamRecord &params);

enum class Prompt { None, Arrival, Departure };

// One of the eight kinds of punch the time of day allows.
struct PunchKind final
{
    std::int32_t bit = 0; // the day status bit a punch sets
    int flag = 0;         // its index in the decoded day flags
    QString text;         // "上午上班" ...
    Rgb clockColour;
    QString stateLabel;
    Prompt prompt = Prompt::None;
};

// The kind of punch open at `secondsOfDay` (whole seconds since midnight),
// or none. The four blocks (morning arrival, morning departure, afternoon
// arrival, afternoon departure) are tried in that order and only the first
// whose range holds the time is tested, so with a large grace a time in two
// ranges takes the earlier block.
std::optional<PunchKind> ClassifyNow(const Schedule &schedule, std::int32_t secondsOfDay);

// A stretch of the day in which some punch is taken: whole seconds since
// midnight, both ends included. Windows that meet make one stretch.
struct PunchSpan final
{
    std::int32_t from = 0;
    std::int32_t to = 0;
    friend bool operator==(const PunchSpan &, const PunchSpan &) = default;
};

// The first stretch that has not ended at `secondsOfDay` (it may be open
// already); none once the day's last punch window has closed.
std::optional<PunchSpan> NextPunchSpan(const Schedule &schedule, std::int32_t secondsOfDay);

// "7:50—8:20", as the stopped terminal names a stretch.
QString PunchSpanText(const PunchSpan &span);

} // namespace kq
