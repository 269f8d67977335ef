/*
 * Tests the password gate and the full-screen scale choice as plain functions, with no window.
 * CheckGate turns typed and stored text into an outcome. ReplyTo turns that outcome and the gate's
 * purpose into the flags a window acts on. MenuStateAfterGate settles the menu state from the
 * request taken when the gate opened. DecideWindowScale also writes its factors into the Session
 * it is given, so its checks run in order on one Session.
 */
#include "core/shell/Gate.h"
#include "core/shell/Scaling.h"
#include "core/shell/Session.h"

#include <gtest/gtest.h>

#include <string>

using namespace kq;

// From the table: trailing blanks in the stored text and blanks anywhere in the typed text do not
// count, but letter case does. Blank typed text against a non-empty stored password backs out
// rather than being refused. An eleventh typed character is refused against ten stored ones.
TEST(Gate, Outcomes)
{
    struct Case
    {
        const char16_t *typed;
        const char16_t *stored;
        GateOutcome outcome;
    };
    const Case cases[] = {
        {u"", u"          ", GateOutcome::Accepted}, // nothing stored: an empty entry passes
        {u"x", u"", GateOutcome::Refused},
        {u" Ab c ", u"Abc       ", GateOutcome::Accepted},
        {u"abc", u"Abc", GateOutcome::Refused},
        {u"", u"Abc", GateOutcome::BackOut},
        {u"  \t", u"Abc", GateOutcome::BackOut},
        {u"0123456789", u"0123456789", GateOutcome::Accepted},
        {u"01234567890", u"0123456789", GateOutcome::Refused},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckGate(QString::fromUtf16(c.typed), QString::fromUtf16(c.stored)), c.outcome)
            << QString::fromUtf16(c.typed).toStdString();
}

// A gate answers the window that opened it, whatever the menu chose since.
TEST(Gate, AnswersItsOwnRequest)
{
    using G = MenuState;
    struct Case
    {
        G atOpen;
        G now;
        G after;
    };
    // Of these cases, only a gate opened from TerminalAsksGate answers with TerminalGatePassed,
    // even after the menu has moved on to Staff. Every other opening state leaves the current
    // state as it is.
    for (const Case c :
         {Case{G::TerminalAsksGate, G::TerminalAsksGate, G::TerminalGatePassed},
          Case{G::TerminalAsksGate, G::Staff, G::TerminalGatePassed}, Case{G::Staff, G::Staff, G::Staff},
          Case{G::Staff, G::Terminal, G::Terminal}, Case{G::Staff, G::TerminalStopped, G::TerminalStopped},
          Case{G::SysDef, G::Processing, G::Processing},
          // Only the terminal's own request is answered with the passed gate.
          Case{G::TerminalStopped, G::TerminalStopped, G::TerminalStopped},
          Case{G::TerminalGatePassed, G::Summary, G::Summary}}) {
        EXPECT_EQ(MenuStateAfterGate(GateRequestOf(c.atOpen), c.now), c.after)
            << static_cast<int>(c.atOpen) << " " << static_cast<int>(c.now);
    }
}

// A window waits behind its gate; a kiosk terminal being left runs on at
// any answer but the password, and never opens the menu under it.
TEST(Gate, RepliesByPurpose)
{
    using O = GateOutcome;
    using P = GatePurpose;
    struct Case
    {
        P purpose;
        O outcome;
        bool beep, red, closes, menu, passed;
    };
    // Enter stays open only on Refused, which beeps and turns red. LeaveKiosk closes on every
    // outcome, beeps without red on Refused, and never enables the menu. Only Accepted sets
    // passed, for either purpose.
    const Case cases[] = {
        {P::Enter, O::Refused, true, true, false, true, false},
        {P::Enter, O::BackOut, false, false, true, true, false},
        {P::Enter, O::Accepted, false, false, true, false, true},
        {P::LeaveKiosk, O::Refused, true, false, true, false, false},
        {P::LeaveKiosk, O::BackOut, false, false, true, false, false},
        {P::LeaveKiosk, O::Accepted, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        const GateReply r = ReplyTo(c.purpose, c.outcome);
        const auto label =
            std::to_string(static_cast<int>(c.purpose)) + "/" + std::to_string(static_cast<int>(c.outcome));
        EXPECT_EQ(r.beep, c.beep) << label;
        EXPECT_EQ(r.turnsRed, c.red) << label;
        EXPECT_EQ(r.closes, c.closes) << label;
        EXPECT_EQ(r.enableMenu, c.menu) << label;
        EXPECT_EQ(r.passed, c.passed) << label;
    }
    EXPECT_FALSE(EscapeBacksOut(P::Enter));
    EXPECT_TRUE(EscapeBacksOut(P::LeaveKiosk));
}

TEST(Gate, StopStateIsStoppedOrAskingAtTheExit)
{
    // No menu window state counts as a stop state; of the states checked, only TerminalStopped and
    // TerminalAsksGate do.
    for (MenuState c : kMenuWindows)
        EXPECT_FALSE(IsStopState(c));
    EXPECT_FALSE(IsStopState(MenuState::None));
    EXPECT_FALSE(IsStopState(MenuState::TerminalGatePassed));
    EXPECT_TRUE(IsStopState(MenuState::TerminalStopped));
    EXPECT_TRUE(IsStopState(MenuState::TerminalAsksGate));
}

TEST(WindowScale, OnlyInFullScreenModeAndWhenTheWidthDiffers)
{
    Session s;
    s.scaleX = 0.5;
    EXPECT_FALSE(DecideWindowScale(s, 1920, 1080, 680, 508).apply);
    s.fullScreenMode = true;
    // 1360 / 680 and 1016 / 508 both give 2, and both factors are written into the session.
    const WindowScale scaled = DecideWindowScale(s, 1360, 1016, 680, 508);
    EXPECT_TRUE(scaled.apply);
    EXPECT_DOUBLE_EQ(s.scaleX, 2.0);
    EXPECT_DOUBLE_EQ(s.scaleY, 2.0);
    // Equal widths mean no scaling, even though the heights differ.
    EXPECT_FALSE(DecideWindowScale(s, 680, 900, 680, 508).apply);
    EXPECT_FALSE(DecideWindowScale(s, 600, 400, 680, 508, ScaleWhen::ScreenIsWider).apply);
    EXPECT_DOUBLE_EQ(s.scaleX, 2.0) << "a window that does not scale keeps the last factors";
    // Without ScaleWhen::ScreenIsWider, a narrower screen is scaled as well.
    EXPECT_TRUE(DecideWindowScale(s, 600, 400, 680, 508).apply);
}
