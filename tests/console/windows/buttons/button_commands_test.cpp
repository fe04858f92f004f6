// The buttons' commands, keys and layout against stand-ins for the engine and the widgets.
#include "windows/buttons/button_commands.h"

#include <gtest/gtest.h>

#include "buttons_stand_ins.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "win/registry.h"

namespace {

using buttons_test::FakeEngine;
using buttons_test::FakeHost;
using buttons_test::Posted;
using Texts = std::vector<std::string>;
using Flags = std::set<std::string>;

struct Buttons {
  FakeEngine engine;
  FakeHost host;
  CButtonCommands commands{engine, host};

  // What the operator typed into the field.
  void Type(const std::string& text) {
    host.field = text;
    commands.UpdateDestinationIcon(text);
  }
};

// Each row is one command with one destination. Either the engine gets exactly one call and the
// destination is cleared, or there is no call, one beep and the text stays for the operator to
// correct.
TEST(ButtonCommands, EachCommandChecksTakesTheDestinationAndClearsIt) {
  // Some results need a word. Page passes the character code of the zone's first digit: "25" gives
  // '2', which is 50, and the default "3" gives 51. A park orbit is a single digit, passed as a
  // number and as three digits, so 7 becomes 7 and 007, while 10, -1 and 7a are refused. Voice
  // mail drops the & signs at the end and then takes 1234 but not 12345.
  const struct {
    const char* name;
    UINT id;
    // The checks the engine answers with yes; those not named are refused.
    Flags allowed;
    const char* destination;
    const char* defaultPage;
    Texts calls;
    bool beep;
  } cases[] = {
      {"dial trims", IDC_BTN_DIAL, {"makecall"}, " 2001 ", "", {"MakeCall(-1,2001,2)"}, false},
      {"dial, nothing to dial", IDC_BTN_DIAL, {"makecall"}, "  ", "", {}, true},
      {"dial while the line is busy", IDC_BTN_DIAL, {}, "2001", "", {}, true},
      {"plain hold", IDC_BTN_HOLD, {"hold"}, "", "", {"Hold()"}, false},
      {"hold for transfer", IDC_BTN_HOLD, {"hold"}, "202", "", {"Hold(202)"}, false},
      {"hold refused", IDC_BTN_HOLD, {}, "202", "", {}, true},
      {"transfer", IDC_BTN_XFER, {}, "202", "", {"SetupTransfer(-1,202)"}, false},
      {"park", IDC_BTN_PARK, {"park"}, "203", "", {"Park(203,-1)"}, false},
      {"park without a target", IDC_BTN_PARK, {"park"}, "", "", {}, true},
      {"orbit 7", IDC_BTN_PARK_ORBIT, {"park"}, "7", "", {"ToggleOrbitPark(7,007)"}, false},
      {"orbit 0 by orbit park",
       IDC_BTN_PARK_ORBIT,
       {"orbitpark"},
       "0",
       "",
       {"ToggleOrbitPark(0,000)"},
       false},
      {"orbit 10", IDC_BTN_PARK_ORBIT, {"park"}, "10", "", {}, true},
      {"orbit 256", IDC_BTN_PARK_ORBIT, {"park"}, "256", "", {}, true},
      {"orbit -1", IDC_BTN_PARK_ORBIT, {"park"}, "-1", "", {}, true},
      {"orbit 7a", IDC_BTN_PARK_ORBIT, {"park"}, "7a", "", {}, true},
      {"orbit, no orbit typed", IDC_BTN_PARK_ORBIT, {"park"}, "", "", {}, true},
      {"orbit, nothing to park", IDC_BTN_PARK_ORBIT, {}, "7", "", {}, true},
      {"conference without a number", ID_BTN_CONF, {}, "", "", {"Conference()"}, false},
      {"page zone from the destination", IDC_BTN_PAGE, {"page"}, "25", "", {"Page(50)"}, false},
      {"page with the default zone", IDC_BTN_PAGE, {"page"}, "", "3", {"Page(51)"}, false},
      {"page without any zone", IDC_BTN_PAGE, {"page"}, "", "", {}, true},
      {"page not allowed", IDC_BTN_PAGE, {}, "2", "", {}, true},
      {"voice mail trims its &",
       IDC_BTN_VMXFER,
       {"connected"},
       "1234&&",
       "",
       {"VMTransfer(1234)"},
       false},
      {"voice mail of 5 digits", IDC_BTN_VMXFER, {"connected"}, "12345", "", {}, true},
      {"voice mail of & only", IDC_BTN_VMXFER, {"connected"}, "&&", "", {}, true},
      {"voice mail without a call", IDC_BTN_VMXFER, {}, "1234", "", {}, true},
      {"redirect", IDC_BTN_REDIRECT, {}, "203", "", {"Redirect(203)"}, false},
      {"redirect without a target", IDC_BTN_REDIRECT, {}, "", "", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for every row, also when empty, so that the default zone of one row cannot serve the
    // next.
    ASSERT_TRUE(
        win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Default Page", c.defaultPage));
    Buttons b;
    b.engine.allowed = c.allowed;
    b.Type(c.destination);
    // True also for a refused command: the id was handled, even if only with a beep.
    EXPECT_TRUE(b.commands.OnCommand(c.id));
    EXPECT_EQ(b.engine.calls, c.calls);
    EXPECT_EQ(b.host.beeps, c.beep ? 1 : 0);
    if (c.calls.empty()) {
      EXPECT_EQ(b.host.field, c.destination) << "a refused command leaves the field";
    } else {
      EXPECT_EQ(b.host.field, "");
      EXPECT_EQ(b.host.icon, IDI_BLANK_STATE);
      EXPECT_EQ(b.commands.GetDestination(), "");
    }
  }
}

// Each command is run with its check allowed and then refused, except Release, which drops the
// call without asking. OHVA shares the check of camp-on. Redial makes the same call as Dial, but
// with the last dialled number.
TEST(ButtonCommands, CommandsWithoutADestinationFollowTheirChecks) {
  const struct {
    UINT id;
    Flags allowed;
    Texts calls;
    bool beep;
  } cases[] = {
      {IDC_BTN_RELEASE, {}, {"Drop(-1)"}, false},
      {IDC_BTN_CPO, {"campon"}, {"CampOn()"}, false},
      {IDC_BTN_CPO, {}, {}, true},
      {IDC_BTN_RECORD, {"connected"}, {"Record()"}, false},
      {IDC_BTN_RECORD, {}, {}, true},
      {IDC_BTN_CB, {"callback"}, {"Callback()"}, false},
      {IDC_BTN_CB, {}, {}, true},
      {IDC_BTN_LVM, {"leavemessage"}, {"LeaveMessage()"}, false},
      {IDC_BTN_LVM, {}, {}, true},
      {IDC_BTN_OHVA, {"campon"}, {"OHVA()"}, false},
      {IDC_BTN_OHVA, {}, {}, true},
      {IDC_BTN_XFERCOMP, {"complete"}, {"CompleteTransfer(1)"}, false},
      {IDC_BTN_XFERCOMP, {}, {}, true},
      {IDC_BTN_REDIAL, {"redial"}, {"MakeCall(-1,2001,2)"}, false},
      {IDC_BTN_REDIAL, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Buttons b;
    b.engine.allowed = c.allowed;
    b.engine.lastDialled = "2001";
    // Differs from the last dialled 2001, so a redial that took the field's text by mistake would
    // show in the call.
    b.Type("202");
    b.commands.OnCommand(c.id);
    EXPECT_EQ(b.engine.calls, c.calls);
    EXPECT_EQ(b.host.beeps, c.beep ? 1 : 0);
    EXPECT_EQ(b.host.field, "202") << "these leave the destination alone";
  }
}

// After a success the main window is asked to move the focus. After a failure no second message
// may follow, so the count stays at 1.
TEST(ButtonCommands, AnswerAndRetrieveMoveTheFocusOnlyWhenTheyWorked) {
  for (UINT id : {IDC_BTN_ANS, IDC_BTN_RETRIEVE}) {
    SCOPED_TRACE(id);
    Buttons b;
    b.commands.OnCommand(id);
    EXPECT_EQ(b.host.toFrame, (std::vector<Posted>{{WMUSER_MOVE_FOCUS, 0, 130}}));
    b.engine.result = LINEERR_OPERATIONFAILED;
    b.commands.OnCommand(id);
    EXPECT_EQ(b.host.toFrame.size(), 1u);
    EXPECT_EQ(b.host.beeps, 0) << "the engine reports its own failures";
  }
}

// There is no check beforehand: the engine is called both times, and a result of 0 is what causes
// the beep.
TEST(ButtonCommands, RepeatLastActionBeepsWhenThereWasNothingToRepeat) {
  Buttons b;
  b.commands.OnCommand(IDC_BTN_RESET);
  EXPECT_EQ(b.host.beeps, 0);
  b.engine.redone = 0;
  b.commands.OnCommand(IDC_BTN_RESET);
  EXPECT_EQ(b.engine.calls, (Texts{"RedoDiversion()", "RedoDiversion()"}));
  EXPECT_EQ(b.host.beeps, 1);
}

// Everything these commands check for is allowed, so only the running wait can be what stops them.
// Each attempt must beep once and leave the engine and the field alone.
TEST(ButtonCommands, NoCommandStartsWhileAnEngineWaitRuns) {
  Buttons b;
  b.engine.allowed = {"makecall", "hold",   "complete", "toggle",       "park",     "page",
                      "campon",   "redial", "callback", "leavemessage", "connected"};
  b.engine.waiting = true;
  b.Type("7");
  // The loop needs the button ids to be consecutive from Dial to Reset, BUTTON_COUNT in all. The
  // two Return keys after it account for the + 2 in the expected beeps.
  for (UINT id = IDC_BTN_DIAL; id <= IDC_BTN_RESET; ++id) b.commands.OnCommand(id);
  b.commands.OnUserKeyInput(KTR_KEY_RETURN);
  b.commands.OnUserKeyInput(KTR_RETURN_KEY);
  EXPECT_EQ(b.engine.calls, Texts{});
  EXPECT_EQ(b.host.beeps, BUTTON_COUNT + 2);
  EXPECT_EQ(b.host.field, "7");
}

// What Return does depends on the state of the call, not just on the field. With a call allowed it
// dials, and with a transfer to complete it completes that one and ignores the typed 202.
// Otherwise it starts a transfer to the number.
TEST(ButtonCommands, ReturnDialsTransfersOrCompletes) {
  const struct {
    Flags allowed;
    const char* destination;
    Texts calls;
    int beeps;
  } cases[] = {
      {{"makecall"}, "2001", {"MakeCall(-1,2001,2)"}, 0},
      {{"makecall"}, "", {}, 1},  // the line is free and nothing was typed: Dial beeps
      {{}, "202", {"SetupTransfer(-1,202)"}, 0},
      {{"complete"}, "202", {"CompleteTransfer(1)"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    Buttons b;
    b.engine.allowed = c.allowed;
    b.Type(c.destination);
    b.commands.OnUserKeyInput(KTR_KEY_RETURN);
    EXPECT_EQ(b.engine.calls, c.calls);
    EXPECT_EQ(b.host.beeps, c.beeps);
  }
}

// With a toggle possible or a conference being added to, minus passes -200 to drop the connected
// call; in other states it passes -1, as the Release button does.
TEST(ButtonCommands, MinusDropsTheConnectedCallWhileTwoCallsAreInPlay) {
  const struct {
    Flags allowed;
    const char* drop;
  } cases[] = {
      {{"toggle"}, "Drop(-200)"},
      {{"confadding"}, "Drop(-200)"},
      {{}, "Drop(-1)"},
  };
  for (const auto& c : cases) {
    Buttons b;
    b.engine.allowed = c.allowed;
    EXPECT_TRUE(b.commands.PreTranslateChar('-', false));
    EXPECT_EQ(b.engine.calls, Texts{c.drop});
  }
}

// The transfer button has two meanings, and the caption message alone switches between them, even
// for a hidden button. If the state were missed, a press meant to swap two calls would start a new
// transfer to the number in the field.
TEST(ButtonCommands, TheToggleStateFollowsTheCaptionMessagesWhetherShownOrNot) {
  Buttons b;  // nothing shown
  b.engine.allowed = {"toggle"};
  b.Type("202");
  b.commands.OnXferCaption(IDS_TOGGLE, 629);
  EXPECT_EQ(ButtonTooltipId(IDC_BTN_XFER, b.commands.IsToggle()), IDS_TOGGLE);
  b.commands.OnCommand(IDC_BTN_XFER);
  EXPECT_EQ(b.engine.calls, Texts{"SwapHold()"}) << "a toggle, never a new transfer";
  EXPECT_EQ(b.host.field, "202");
  // The button is still in its toggle state here, so a refused toggle must not fall back to a
  // transfer.
  b.engine.allowed.clear();
  b.commands.OnCommand(IDC_BTN_XFER);
  EXPECT_EQ(b.engine.calls.size(), 1u) << "no toggle allowed: nothing";

  // The field still holds 202, as the toggle did not clear it; the transfer started by Return
  // below uses it.
  b.commands.OnXferCaption(IDS_TRANSFER, 605);
  EXPECT_EQ(ButtonTooltipId(IDC_BTN_XFER, b.commands.IsToggle()), IDS_TRANSFER);
  b.commands.OnUserKeyInput(KTR_KEY_RETURN);
  EXPECT_EQ(b.engine.calls.back(), "SetupTransfer(-1,202)");
}

// The second argument tells whether the field has the focus. If it has, a digit is left to it; if
// not, the field gets the focus and the digit is posted to the view, to be typed in when it comes
// back through OnUserChar.
TEST(ButtonCommands, TheKeyFilterTypesDigitsIntoTheFieldAndRoutesTheRest) {
  Buttons b;
  b.engine.allowed = {"hold", "connected"};
  EXPECT_FALSE(b.commands.PreTranslateChar('5', true)) << "typed by the field itself";
  EXPECT_TRUE(b.commands.PreTranslateChar('5', false));
  EXPECT_TRUE(b.host.fieldFocused);
  EXPECT_EQ(b.host.toSelf, (std::vector<Posted>{{WMUSER_CHAR, '5', 0}}));
  // The x must be dropped: only digits, #, * and backspace reach the field.
  for (WPARAM c : {WPARAM{'5'}, WPARAM{'#'}, WPARAM{'*'}, KTR_KEY_BACKSPACE, WPARAM{'x'}})
    b.commands.OnUserChar(c);
  EXPECT_EQ(b.host.typed, "5#*\b");

  // Characters that are no part of a number go to the main window, whether or not the field has
  // the focus.
  EXPECT_TRUE(b.commands.PreTranslateChar('+', false));
  EXPECT_TRUE(b.commands.PreTranslateChar('a', true));
  EXPECT_EQ(b.host.toFrame, (std::vector<Posted>{{WMUSER_CHAR, '+', 0}, {WMUSER_CHAR, 'a', 0}}));
  // The slash is the key for Hold. The field's text is still empty, as the typed characters are
  // recorded apart from it, so this is a plain hold.
  EXPECT_TRUE(b.commands.PreTranslateChar('/', true));
  EXPECT_EQ(b.engine.calls, Texts{"Hold()"});
  // The & runs the voice mail transfer at once, and the & already in the field is cut from the
  // number.
  b.Type("1234&");
  EXPECT_TRUE(b.commands.PreTranslateChar('&', true));
  EXPECT_EQ(b.engine.calls.back(), "VMTransfer(1234)");

  b.host.toFrame.clear();
  // These keys are passed on to the main window, 0x0D being Return, 0x2E Delete and 0x2D Insert.
  // F1, 0x70, is not taken and keeps its normal handling.
  for (WPARAM vk : {0x0D, 0x2E, 0x2D, 0x15, 0xE5})
    EXPECT_TRUE(b.commands.PreTranslateVirtualKey(vk));
  EXPECT_FALSE(b.commands.PreTranslateVirtualKey(0x70));
  EXPECT_EQ(b.host.toFrame.size(), 5u);
  EXPECT_EQ(b.host.toFrame.front(), (Posted{WMUSER_VIRTUAL_KEY, 0x0D, 0}));
}

// The first argument is the kind of lamp: 0 a line, 1 a speed dial, 2 none. A line or speed dial
// that no longer exists changes nothing, whereas kind 2 empties the field.
TEST(ButtonCommands, TheDestinationFollowsLampsAndShowsItsLinesIcon) {
  Buttons b;
  b.engine.lines = {{3, "201"}, {4, "202"}};
  b.engine.speedDials = {{9, "0123456"}};

  b.commands.OnLampSelected(0, 4);
  EXPECT_EQ(b.host.field, "202");
  EXPECT_EQ(b.commands.GetSelectedLamp(), 4);
  EXPECT_EQ(b.host.icon, 404u) << "the low 16 bits";
  b.commands.OnLampSelected(0, 7);
  EXPECT_EQ(b.host.field, "202") << "no such line: unchanged";

  b.commands.OnLampSelected(1, 9);
  EXPECT_EQ(b.host.field, "0123456");
  EXPECT_EQ(b.commands.GetSelectedLamp(), -1);
  EXPECT_EQ(b.host.icon, IDI_BLANK_STATE) << "more than 4 characters";
  b.commands.OnLampSelected(1, 8);
  EXPECT_EQ(b.host.field, "0123456") << "a speed dial that has gone: unchanged";

  // A number set from elsewhere is trimmed and then looked up among the lines, so " 201 " selects
  // lamp 3 as if it had been clicked.
  b.commands.SetDestination(" 201 ");
  EXPECT_EQ(b.host.field, "201");
  EXPECT_EQ(b.commands.GetSelectedLamp(), 3) << "found by its number";
  EXPECT_EQ(b.host.icon, 403u);
  b.Type("99");
  EXPECT_EQ(b.commands.GetSelectedLamp(), -1);
  EXPECT_EQ(b.host.icon, IDI_BLANK_STATE);
  // Longer than the field allows: the rest is cut off, not refused.
  b.commands.SetDestination(std::string(25, '1'));
  EXPECT_EQ(b.commands.GetDestination(), std::string(DESTINATION_MAX_CHARS, '1'));

  b.commands.OnLampSelected(2, 0);
  EXPECT_EQ(b.host.field, "");
  EXPECT_EQ(b.host.icon, IDI_BLANK_STATE);
}

// Buttons stand 33 apart, starting at x 1 and y 30. At a width of 240, seven take up 231 and an
// eighth would begin at 232, so it goes to the next row.
TEST(ButtonCommands, ButtonsAreLaidOutInRowsOfTheViewsWidth) {
  Buttons b;
  std::array<DWORD, BUTTON_COUNT> all;
  all.fill(1);
  b.commands.SetShownFlags(all);
  const auto places = b.commands.LayoutButtons(240);
  for (int i = 0; i < BUTTON_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(places[i].shown && places[i].moved);
    EXPECT_EQ(places[i].x, 1 + 33 * (i % 7)) << "seven a row";
    EXPECT_EQ(places[i].y, 30 + 33 * (i / 7));
  }

  std::array<DWORD, BUTTON_COUNT> some{};
  // Any value but 0 shows a button, and hidden ones take no room. At width 70 two fit in a row, so
  // button 5 comes second at x 34 and button 19 third, at the start of the row at y 63.
  some[0] = some[5] = some[19] = 7;
  b.commands.SetShownFlags(some);
  auto shown = b.commands.LayoutButtons(70);
  EXPECT_FALSE(shown[1].shown);
  EXPECT_EQ((std::pair{shown[5].x, shown[5].y}), (std::pair{34, 30}));
  EXPECT_EQ((std::pair{shown[19].x, shown[19].y}), (std::pair{1, 63}));
  shown = b.commands.LayoutButtons(35);
  EXPECT_TRUE(shown[5].shown);
  EXPECT_FALSE(shown[5].moved) << "too narrow: the buttons keep their places";

  // The first layout keeps 96 beside the field and 21 for the icon: 240 gives 144 and 219.
  EXPECT_EQ(CButtonCommands::InitialPlace(240).fieldWidth, 144);
  EXPECT_EQ(CButtonCommands::InitialPlace(240).iconX, 219);
  // After a resize the margins depend on the width. At 250 they are 92 and 16; from 251 they are
  // 96 and 21 again, so a view one pixel wider has a field 3 narrower, 155 instead of 158.
  EXPECT_EQ(CButtonCommands::ResizedPlace(250).fieldWidth, 158);
  EXPECT_EQ(CButtonCommands::ResizedPlace(250).iconX, 234);
  EXPECT_EQ(CButtonCommands::ResizedPlace(251).fieldWidth, 155);
  EXPECT_EQ(CButtonCommands::ResizedPlace(300).iconX, 279);
}

// A toolbar value shows its button if it is not 0; a 0 or a missing value hides it. The held Park
// value has three answers: not stored, off and on.
TEST(ButtonCommands, TheToolBarAndHeldValuesAreRead) {
  const std::string toolbar = std::string(ORLEN_DESK_KEY) + "\\ToolBar";
  const std::string held = std::string(ORLEN_DESK_KEY) + "\\Held";
  Buttons b;
  // Flags are read only when asked for, so the test calls this again after writing the values.
  b.commands.ReadShownFlags();
  EXPECT_FALSE(b.commands.IsShown(IDC_BTN_DIAL)) << "no key: hidden";
  EXPECT_EQ(CButtonCommands::ReadParkOrbitEnabled(), std::nullopt);
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, toolbar, "Dial", 1));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, toolbar, "Park Orbit", 2));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, toolbar, "Release", 0));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, held, "Park", 0));
  b.commands.ReadShownFlags();
  EXPECT_TRUE(b.commands.IsShown(IDC_BTN_DIAL));
  EXPECT_TRUE(b.commands.IsShown(IDC_BTN_PARK_ORBIT));
  EXPECT_FALSE(b.commands.IsShown(IDC_BTN_RELEASE));
  EXPECT_FALSE(b.commands.IsShown(IDC_BTN_HOLD));
  // An empty optional does not equal false, so this passes only if the stored 0 was really read.
  EXPECT_EQ(CButtonCommands::ReadParkOrbitEnabled(), false);
}

}  // namespace
