/*
 * Checks how a line's call state and flags, or a speed dial's kind, become a lamp state, and how
 * that state becomes icons, a log name and colours. Most tests walk a table of inputs and expected
 * results and print the failing input. The icon and name tables are indexed by the numeric value
 * of LampState, so they also pin the order of that enumeration.
 */
#include <gtest/gtest.h>

#include "console/tapi_line.h"
#include "testing/gui_app.h"
#include "windows/blf/lamp_state.h"

namespace {

// Among the flags of an idle line, lock beats do-not-disturb, which beats forwarding: idle with
// dnd and forwardAll set gives LAMP_DND, and adding locked gives LAMP_LOCK.
TEST(LampState, LineStatesAndTheIdlePrecedence) {
  struct Case {
    DWORD state;
    BOOL locked, dnd, forwardAll;
    LampState expected;
  };
  // The state is matched as a whole value, not bit by bit: 0x104 joins ACCEPTED (0x4) and
  // CONNECTED (0x100), each known alone, yet gives LAMP_UNKNOWN. A closed line stays LAMP_CLOSED
  // even when locked.
  const Case cases[] = {
      {LINECALLSTATE_IDLE, 0, 0, 0, LAMP_IDLE},
      {LINECALLSTATE_IDLE, 1, 1, 0, LAMP_LOCK},
      {LINECALLSTATE_IDLE, 1, 1, 1, LAMP_LOCK},
      {LINECALLSTATE_IDLE, 0, 1, 1, LAMP_DND},
      {LINECALLSTATE_IDLE, 0, 0, 1, LAMP_FWD},
      {LINECALLSTATE_OFFERING, 1, 1, 1, LAMP_OFFERING},  // flags count only while idle
      {LINECALLSTATE_ACCEPTED, 0, 0, 0, LAMP_OFFERING},
      {LINECALLSTATE_DIALTONE, 0, 0, 0, LAMP_DIALTONE},
      {LINECALLSTATE_DIALING, 0, 0, 0, LAMP_DIALTONE},
      {LINECALLSTATE_PROCEEDING, 0, 0, 0, LAMP_DIALTONE},
      {LINECALLSTATE_RINGBACK, 0, 0, 0, LAMP_RINGBACK},
      {LINECALLSTATE_CONNECTED, 0, 0, 0, LAMP_CONN},
      {LINECALLSTATE_BUSY, 0, 0, 0, LAMP_BUSY},
      {LINECALLSTATE_CONFERENCED, 0, 0, 0, LAMP_CONF},
      {LINECALLSTATE_ONHOLD, 0, 0, 0, LAMP_HOLD},
      {LINECALLSTATE_ONHOLDPENDCONF, 0, 0, 0, LAMP_HOLD},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, 0, 0, 0, LAMP_HOLD},
      {LINECALLSTATE_DISCONNECTED, 0, 0, 0, LAMP_DISCONN},
      {LINECALLSTATE_SPECIALINFO, 0, 0, 0, LAMP_UNKNOWN},
      {LINECALLSTATE_UNKNOWN, 0, 0, 0, LAMP_UNKNOWN},
      {0, 0, 0, 0, LAMP_UNKNOWN},
      {0x104, 0, 0, 0, LAMP_UNKNOWN},  // two state bits
      {CALLSTATE_CONNECTED_HELD, 0, 0, 0, LAMP_UNKNOWN},
      {LINE_LAMP_OUT_OF_SERVICE, 0, 0, 0, LAMP_CLOSED},
      {LINE_LAMP_CLOSED, 1, 0, 0, LAMP_CLOSED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineLampState(c.state, c.locked, c.dnd, c.forwardAll), c.expected)
        << std::hex << c.state << " " << c.locked << c.dnd << c.forwardAll;
  }
}

// Kinds 1 and 2 share one lamp, and a kind outside the known range, such as 9, falls back to the
// plain speed dial of kind 0.
TEST(LampState, SpeedDialKindsIconsAndNames) {
  EXPECT_EQ(SpeedDialLampState(0), LAMP_SPEED);
  EXPECT_EQ(SpeedDialLampState(1), LAMP_STNSPD);
  EXPECT_EQ(SpeedDialLampState(2), LAMP_STNSPD);
  EXPECT_EQ(SpeedDialLampState(3), LAMP_OUTSPD);
  EXPECT_EQ(SpeedDialLampState(9), LAMP_SPEED);

  // This table and the two below need one entry per state in enumeration order; a state added
  // without extending them makes the loop read past their ends.
  const UINT listIcons[] = {276, 271, 265, 272, 459, 275, 264, 268, 266,
                            263, 267, 270, 389, 273, 274, 388, 340};
  const UINT cardIcons[] = {285, 287, 281, 288, 458, 291, 280, 284, 282,
                            279, 283, 286, 391, 289, 290, 390, 341};
  const char* names[] = {"IDLE", "OFFERING", "DIALTONE", "RINGBACK", "CONN",  "BUSY",
                         "CONF", "HOLD",     "DISCONN",  "UNKNOWN",  "DND",   "LOCK",
                         "FWD",  "SPEED",    "STNSPD",   "OUTSPD",   "CLOSED"};
  for (int state = 0; state < LAMP_STATE_COUNT; ++state) {
    const auto lamp = static_cast<LampState>(state);
    EXPECT_EQ(LampListIconId(lamp), listIcons[state]);
    EXPECT_EQ(LampCardIconId(lamp), cardIcons[state]);
    // The log names a state by either form.
    EXPECT_STREQ(LampStateName(static_cast<UINT>(state)), names[state]);
    // A state value may be the state's number or its card icon id. The two cannot be confused, as
    // the numbers end at 16 and the card ids start at 279: both 1 and 287 name OFFERING.
    EXPECT_STREQ(LampStateName(cardIcons[state]), names[state]);
    EXPECT_EQ(LampStateOfValue(cardIcons[state]), lamp);
  }
  // Kind 2 becomes LAMP_STNSPD, state 14, whose card icon is 290, and that id leads back to the
  // name.
  EXPECT_STREQ(LampStateName(LampCardIconId(SpeedDialLampState(2))), "STNSPD");
  EXPECT_EQ(LampCardIconId(SpeedDialLampState(2)), 290u) << "a system speed dial's card icon";
  // 17 is the first number past the last state, and it gives an empty name rather than a null
  // pointer.
  EXPECT_STREQ(LampStateName(17), "");
  EXPECT_STREQ(LampStateName(276), "") << "list icon ids are no state values";
}

TEST(LampState, EveryIconIsDrawnAndTheyDiffer) {
  // Pixmaps need a running GUI application, so this comes before any image is made.
  ui_test::GuiApp();
  const std::vector<QPixmap> images = LampListImages();
  // Stops the test on a wrong count, since the loop indexes images by state.
  ASSERT_EQ(images.size(), std::size_t{LAMP_STATE_COUNT});
  for (int state = 0; state < LAMP_STATE_COUNT; ++state) {
    const auto lamp = static_cast<LampState>(state);
    EXPECT_EQ(images[state].size(), QSize(16, 16));
    const QPixmap card = LampIcon(LampCardIconId(lamp));
    EXPECT_EQ(card.size(), QSize(16, 16));
    // QByteArray copies the pixels, so the temporary image behind constBits may go at the end of
    // the statement.
    QByteArray bytes(reinterpret_cast<const char*>(images[state].toImage().constBits()),
                     static_cast<int>(images[state].toImage().sizeInBytes()));
    QByteArray cardBytes(reinterpret_cast<const char*>(card.toImage().constBits()),
                         static_cast<int>(card.toImage().sizeInBytes()));
    EXPECT_NE(bytes, cardBytes) << "list and card icons differ for state " << state;
    // Comparing with the earlier states only covers each pair once.
    for (int other = 0; other < state; ++other) {
      const QImage earlier = images[other].toImage();
      EXPECT_NE(bytes, QByteArray(reinterpret_cast<const char*>(earlier.constBits()),
                                  static_cast<int>(earlier.sizeInBytes())))
          << state << " and " << other;
    }
  }
  EXPECT_TRUE(LampIcon(999).isNull());
}

TEST(LampState, ListAndCardColours) {
  // The six colours are just distinct small numbers, so an expected 5 or 6 shows which palette
  // entry was picked.
  const CLampPalette p{1, 2, 3, 4, 5, 6};  // DND, ForwardAll, Offering, OnHold, Busy, BusyExt
  const DWORD white = LAMP_RGB_WHITE, black = LAMP_RGB_BLACK, shared = LAMP_SHARED_BACK;
  struct Case {
    LampState state;
    DWORD origin;
    CLampColours list, card;
  };
  // Each pair is background, then text. For a connected call, origins 1 and 3 take Busy and
  // origins 2 and 4 take BusyExt. A busy or conference lamp is coloured in the list, while its
  // card keeps the shared background.
  const Case cases[] = {
      {LAMP_OFFERING, 0, {3, white}, {3, black}},
      {LAMP_RINGBACK, 0, {5, white}, {5, black}},
      {LAMP_RINGBACK, 2, {5, white}, {6, black}},  // a card takes the connected call's origin
      {LAMP_BUSY, 4, {5, white}, {shared, black}},
      {LAMP_CONF, 0, {5, white}, {shared, black}},
      {LAMP_CONN, 1, {5, white}, {5, black}},
      {LAMP_CONN, 3, {5, white}, {5, black}},
      {LAMP_CONN, 2, {6, white}, {6, black}},
      {LAMP_CONN, 4, {6, white}, {6, black}},
      {LAMP_HOLD, 0, {4, LAMP_HOLD_TEXT}, {4, black}},
      {LAMP_DND, 0, {1, white}, {1, black}},
      {LAMP_LOCK, 0, {1, white}, {1, black}},
      {LAMP_CLOSED, 0, {1, white}, {1, black}},
      {LAMP_FWD, 0, {2, white}, {2, black}},
      {LAMP_IDLE, 0, {white, black}, {shared, black}},
      {LAMP_DIALTONE, 0, {white, black}, {shared, black}},
      {LAMP_DISCONN, 0, {white, black}, {shared, black}},
      {LAMP_UNKNOWN, 0, {white, black}, {shared, black}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LampListColours(c.state, c.origin, p), c.list) << c.state << " " << c.origin;
    EXPECT_EQ(LampCardColours(false, true, c.state, c.origin, p), c.card)
        << c.state << " " << c.origin;
  }
  const CLampColours marked{LAMP_MARKED_BACK, LAMP_MARKED_TEXT};
  // A marked card shows the marking colours whatever its state, and speed-dial cards are no
  // exception.
  EXPECT_EQ(LampCardColours(true, true, LAMP_OFFERING, 0, p), marked);
  EXPECT_EQ(LampCardColours(true, false, LAMP_SPEED, 0, p), marked);
  EXPECT_EQ(LampCardColours(false, false, LAMP_OFFERING, 0, p), (CLampColours{shared, black}))
      << "speed-dial cards are never coloured";
}

}  // namespace

namespace {

// White on the pale default state colours cannot be read: such a row's text is black; a colour
// that stands out from its background is kept.
TEST(LampState, ARowsTextStaysReadableOnItsBackground) {
  // Colours are laid out as blue, green, red from the high byte down, so 0xFFFF00 is cyan and
  // 0x800000 dark blue. The correction works both ways: black on the dark 0x202020 turns white.
  const struct {
    DWORD text, back, shown;
  } cases[] = {
      {LAMP_RGB_WHITE, 0xFFFF00, LAMP_RGB_BLACK},  // cyan, the default busy colour
      {LAMP_RGB_WHITE, 0xFFFFB4, LAMP_RGB_BLACK},  // pale cyan
      {LAMP_RGB_WHITE, 0x800000, LAMP_RGB_WHITE},  // dark blue
      {LAMP_RGB_WHITE, 0x0000C0, LAMP_RGB_WHITE},  // dark red
      {LAMP_HOLD_TEXT, 0xFFFF66, LAMP_HOLD_TEXT}, {LAMP_RGB_BLACK, LAMP_RGB_WHITE, LAMP_RGB_BLACK},
      {LAMP_RGB_BLACK, 0x202020, LAMP_RGB_WHITE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LampReadableText(c.text, c.back), c.shown) << std::hex << c.text << " on " << c.back;
}

}  // namespace
