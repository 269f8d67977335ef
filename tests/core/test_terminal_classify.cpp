/*
 * Checks how a Schedule classifies seconds of the day, using the default terminal parameters and
 * variants of them. Load turns a SysParamRecord into a Schedule through LoadSchedule. If loading
 * fails, the test fails but Load still returns an empty Schedule. ClassifyNow names the punch kind
 * for one second, and BitAt reduces that kind to its bit, with 0 meaning every window is closed.
 * The default times 8:00, 12:00, 14:00 and 18:00 with a 10-minute grace give each arrival an
 * on-time window of ±10 minutes and a late window for the next 10, and give each departure an
 * early window from 20 to 10 minutes before and an on-time window until 10 minutes after.
 * NextPunchSpan and PunchSpanText turn those windows into the stretch a stopped terminal names.
 */
#include "core/records/DayStatus.h"
#include "core/records/SysParam.h"
#include "core/terminal/Schedule.h"
#include "support/TerminalData.h"

#include <QTime>

#include <gtest/gtest.h>

using namespace kq;

namespace {

std::int32_t At(int h, int m, int s = 0)
{
    // Seconds since midnight, the unit of Schedule times and of ClassifyNow; At(8, 10, 1) is 28800
    // + 600 + 1 = 29401.
    return h * 3600 + m * 60 + s;
}

std::int32_t BitAt(const Schedule &schedule, std::int32_t t)
{
    const auto kind = ClassifyNow(schedule, t);
    // An empty optional means no window is open; mapping it to 0 lets the tables write closed
    // seconds as 0.
    return kind ? kind->bit : 0;
}

Schedule Load(const SysParamRecord &p)
{
    const Result<Schedule> s = LoadSchedule(p);
    EXPECT_TRUE(s.ok());
    // The empty Schedule only keeps the test running after the failed expectation above; what it
    // classifies means nothing.
    return s.ok() ? *s : Schedule{};
}

} // namespace

TEST(ClassifyNow, EdgeTimesOfTheDefaultSchedule)
{
    const Schedule s = Load(test::TerminalParams());
    struct Case
    {
        std::int32_t t;
        std::int32_t bit;
    };
    // Each edge is checked one second either side. With grace g = 600 s, the morning arrival is on
    // time in [8:00 − g, 8:00 + g] and late in (8:00 + g, 8:00 + 2g]. So 8:10:00 is on time,
    // 8:10:01 is late and 8:20:01 is closed again; the departure windows mirror this around 12:00
    // and 18:00.
    const Case cases[] = {
        {At(7, 49, 59), 0},
        {At(7, 50), kMorningOn},
        {At(8, 10), kMorningOn},
        {At(8, 10, 1), kMorningLate},
        {At(8, 20), kMorningLate},
        {At(8, 20, 1), 0},
        {At(11, 39, 59), 0},
        {At(11, 40), kMorningEarly},
        {At(11, 49, 59), kMorningEarly},
        {At(11, 50), kMorningOff},
        {At(12, 10), kMorningOff},
        {At(12, 10, 1), 0},
        {At(12, 20), 0},
        {At(13, 49, 59), 0},
        {At(13, 50), kAfternoonOn},
        {At(14, 10), kAfternoonOn},
        {At(14, 10, 1), kAfternoonLate},
        {At(14, 20), kAfternoonLate},
        {At(14, 20, 1), 0},
        {At(17, 40), kAfternoonEarly},
        {At(17, 49, 59), kAfternoonEarly},
        {At(17, 50), kAfternoonOff},
        {At(18, 10), kAfternoonOff},
        {At(18, 10, 1), 0},
        {At(23, 59, 59), 0},
        {0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BitAt(s, c.t), c.bit)
            << QTime::fromMSecsSinceStartOfDay(c.t * 1000).toString().toStdString();
}

TEST(ClassifyNow, KindsCarryTheirTextsColoursLabelsAndPrompts)
{
    const Schedule s = Load(test::TerminalParams());
    struct Case
    {
        std::int32_t t;
        int flag;
        const char16_t *text;
        Rgb clock;
        const char16_t *label;
        Prompt prompt;
    };
    // On-time arrivals and departures are green and carry an arrival or departure prompt; late and
    // early kinds are red, carry a state label and have no prompt.
    const Case cases[] = {
        {At(8, 0), 1, u"上午上班", {0, 255, 0}, u"", Prompt::Arrival},
        {At(8, 15), 2, u"上午迟到", {255, 0, 0}, u"[迟到状态]", Prompt::None},
        {At(12, 0), 3, u"上午下班", {0, 255, 0}, u"", Prompt::Departure},
        {At(11, 45), 4, u"上午早退", {255, 0, 0}, u"[早退状态]", Prompt::None},
        {At(14, 0), 5, u"下午上班", {0, 255, 0}, u"", Prompt::Arrival},
        {At(14, 15), 6, u"下午迟到", {255, 0, 0}, u"[迟到状态]", Prompt::None},
        {At(18, 0), 7, u"下午下班", {0, 255, 0}, u"", Prompt::Departure},
        {At(17, 45), 8, u"下午早退", {255, 0, 0}, u"[早退状态]", Prompt::None},
    };
    for (const Case &c : cases) {
        const auto kind = ClassifyNow(s, c.t);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(kind->flag, c.flag);
        // Flag n from 1 to 8 owns bit 1 << (n − 1), so flag 1 is bit 1 and flag 8 is bit 128.
        EXPECT_EQ(kind->bit, 1 << (c.flag - 1));
        EXPECT_EQ(kind->text, QString::fromUtf16(c.text));
        EXPECT_EQ(kind->clockColour, c.clock);
        EXPECT_EQ(kind->stateLabel, QString::fromUtf16(c.label));
        EXPECT_EQ(kind->prompt, c.prompt);
    }
}

TEST(ClassifyNow, GraceZeroOpensOneSecondPerScheduleTime)
{
    SysParamRecord p = test::TerminalParams();
    // With no grace, each scheduled time is open for exactly its own second and the late and early
    // windows are empty, so 8:00:01 and 11:59:59 classify as nothing.
    p.graceMinutes = 0;
    const Schedule s = Load(p);
    EXPECT_EQ(BitAt(s, At(7, 59, 59)), 0);
    EXPECT_EQ(BitAt(s, At(8, 0)), kMorningOn);
    EXPECT_EQ(BitAt(s, At(8, 0, 1)), 0);
    EXPECT_EQ(BitAt(s, At(11, 59, 59)), 0);
    EXPECT_EQ(BitAt(s, At(12, 0)), kMorningOff);
    EXPECT_EQ(BitAt(s, At(14, 0)), kAfternoonOn);
    EXPECT_EQ(BitAt(s, At(14, 0, 1)), 0);
    EXPECT_EQ(BitAt(s, At(18, 0)), kAfternoonOff);
    EXPECT_EQ(BitAt(s, At(18, 0, 1)), 0);
}

TEST(ClassifyNow, ScheduleTimesCountTheirSeconds)
{
    SysParamRecord p = test::TerminalParams();
    p.morningOff = QStringLiteral("12:00:30");
    const Schedule s = Load(p);
    // Seconds in a schedule time are kept, so every window edge around it moves by the same 30
    // seconds: the morning departure opens at 11:50:30 and ends at 12:10:30.
    EXPECT_EQ(s.morningOff, At(12, 0, 30));
    EXPECT_EQ(BitAt(s, At(11, 50, 29)), kMorningEarly);
    EXPECT_EQ(BitAt(s, At(11, 50, 30)), kMorningOff);
    EXPECT_EQ(BitAt(s, At(12, 10, 30)), kMorningOff);
    EXPECT_EQ(BitAt(s, At(12, 10, 31)), 0);
}

TEST(ClassifyNow, AnyGraceWorks)
{
    // 300 minutes: twice the grace in seconds is past 16 bits.
    SysParamRecord p = test::TerminalParams();
    p.graceMinutes = 300;
    Schedule s = Load(p);
    // 300 × 60 = 18000 seconds, so the morning arrival opens at 8:00 − 5 h = 3:00.
    EXPECT_EQ(s.grace, 18000);
    EXPECT_EQ(BitAt(s, At(3, 0)), kMorningOn);
    EXPECT_EQ(BitAt(s, At(2, 59, 59)), 0);
    // Late up to 18:00, and the overlap with the morning departure counts late.
    EXPECT_EQ(BitAt(s, At(13, 0, 1)), kMorningLate);
    EXPECT_EQ(BitAt(s, At(18, 0)), kMorningLate);
    // The largest grace the file holds.
    p.graceMinutes = -32768;
    s = Load(p);
    // A stored −32768 loads as a grace of 32768 minutes, so the arrival window covers the whole
    // day, midnight and 23:59:59 included.
    EXPECT_EQ(s.grace, 32768 * 60);
    EXPECT_EQ(BitAt(s, At(0, 0)), kMorningOn);
    EXPECT_EQ(BitAt(s, At(23, 59, 59)), kMorningOn);
}

TEST(LoadSchedule, RefusesTimesThatAreNoTimes)
{
    // Each bad text replaces only the afternoon arrival; one unparsable time is enough to fail the
    // whole load.
    for (const char16_t *bad : {u"", u"8", u"25:00", u"8:60", u"abc"}) {
        SysParamRecord p = test::TerminalParams();
        p.afternoonOn = QString::fromUtf16(bad);
        EXPECT_FALSE(LoadSchedule(p).ok()) << QString::fromUtf16(bad).toStdString();
    }
    SysParamRecord p = test::TerminalParams();
    // Trailing spaces are tolerated, and the hour needs no leading zero.
    p.morningOn = QStringLiteral("7:30      ");
    const Result<Schedule> s = LoadSchedule(p);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->morningOn, At(7, 30));
    // DayOver is the afternoon departure plus the grace: 18:00 + 10 min = 18:10.
    EXPECT_EQ(s->DayOver(), At(18, 10));
}

// The stretch a stopped terminal names: the first that has not ended.
TEST(NextPunchSpan, TheFirstStretchNotOverYet)
{
    const Schedule s = Load(test::TerminalParams());
    struct Case
    {
        std::int32_t t;
        std::optional<PunchSpan> span;
    };
    // Each default span is the union of the kind windows around one scheduled time: from g before
    // an arrival to 2g after it, or from 2g before a departure to g after it.
    const PunchSpan morning{At(7, 50), At(8, 20)};
    const PunchSpan noon{At(11, 40), At(12, 10)};
    const PunchSpan afternoon{At(13, 50), At(14, 20)};
    const PunchSpan evening{At(17, 40), At(18, 10)};
    // The first span whose end is not before t is returned. An end second still counts, as 8:20
    // and 18:10 show, and after 18:10 nothing is left.
    const Case cases[] = {
        {0, morning},
        {At(7, 49, 59), morning},
        {At(8, 0), morning}, // open now
        {At(8, 20), morning},
        {At(8, 20, 1), noon},
        {At(8, 40), noon},
        {At(12, 10, 1), afternoon},
        {At(14, 20, 1), evening},
        {At(18, 10), evening},
        {At(18, 10, 1), std::nullopt},
        {At(23, 59, 59), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NextPunchSpan(s, c.t), c.span) << c.t;
    }
    // The hour is written without a leading zero, and the two ends are joined by an em dash.
    EXPECT_EQ(PunchSpanText(noon), QStringLiteral("11:40—12:10"));
    EXPECT_EQ(PunchSpanText(morning), QStringLiteral("7:50—8:20"));
}

TEST(NextPunchSpan, WindowsThatMeetMakeOneStretch)
{
    // 60 minutes' grace: the morning's arrival and departure windows meet
    // at 10:00, and the afternoon's at 16:00; the morning's departure block
    // holds the classification until 14:00.
    SysParamRecord p = test::TerminalParams();
    p.graceMinutes = 60;
    const Schedule s = Load(p);
    const std::optional<PunchSpan> morning = NextPunchSpan(s, 0);
    ASSERT_TRUE(morning.has_value());
    EXPECT_EQ(*morning, (PunchSpan{At(7, 0), At(13, 0)}));
    // Asked one second after the morning stretch ends. The seconds from 13:00:01 to 14:00:00
    // classify as nothing, so the afternoon stretch starts at 14:00:01 and runs to 18:00 + 60 min
    // = 19:00.
    const std::optional<PunchSpan> afternoon = NextPunchSpan(s, At(13, 0, 1));
    ASSERT_TRUE(afternoon.has_value());
    EXPECT_EQ(*afternoon, (PunchSpan{At(14, 0, 1), At(19, 0)}));
    // Every second inside is open, the seconds either side are not.
    for (const PunchSpan &span : {*morning, *afternoon}) {
        // Every second of both merged stretches is classified, so a single closed second inside a
        // stretch would fail here.
        for (std::int32_t t = span.from; t <= span.to; ++t)
            ASSERT_NE(BitAt(s, t), 0) << t;
        EXPECT_EQ(BitAt(s, span.from - 1), 0);
        EXPECT_EQ(BitAt(s, span.to + 1), 0);
    }
    // After the afternoon stretch's last second, the day has no stretch left.
    EXPECT_FALSE(NextPunchSpan(s, At(19, 0, 1)).has_value());
}
