/*
 * Checks the console's window messages against a table of names and numbers written out by hand.
 * One test looks up every row of that table through FindConsoleMessage, while the other two walk
 * CONSOLE_MESSAGES itself and check which numbers are accepted from outside and which messages are
 * marked as sent. Adding a message to one table alone fails the count, so both have to change
 * together.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/messages.h"

namespace {

struct Expected {
  const char* name;
  UINT number;
};

// The numbers other programs and every part of Console rely on.
constexpr Expected kNumbers[] = {
    {"WMUSER_FOCUSED", 0x464},
    {"WMUSER_KILL_FOCUS", 0x465},
    {"WMUSER_SET_FOCUS", 0x466},
    {"WMUSER_BLF_FOCUSED", 0x467},
    {"WMUSER_CHAR", 0x468},
    {"WMUSER_KEY_INPUT", 0x801},
    {"WMUSER_MOVE_FOCUS", 0x802},
    {"WMUSER_VIRTUAL_KEY", 0x803},
    {"WMUSER_DELETE_KEY", 0x804},
    {"WMUSER_F2", 0x807},
    {"WMUSER_F3", 0x808},
    {"WMUSER_F4", 0x809},
    {"WMUSER_F5", 0x80F},
    {"WMUSER_F6", 0x810},
    {"WMUSER_OPTION_CHANGE", 0x46A},
    {"WMUSER_UPDATE_STATUSBAR", 0x46D},
    {"WMUSER_SETUP_OPTION", 0x46E},
    {"WMUSER_STATUS_DBLCLK", 0x80A},
    {"WMUSER_START_HELPER", 0x80B},
    {"WMUSER_RESTORE_FRAME", 0x80C},
    {"WMUSER_OUTGOING_RELOAD", 0xBD0},
    {"WMUSER_IM_SEND", 0x1CA1},
    {"WMUSER_XFER_CAPTION", 0x46B},
    {"WMUSER_RECORD_CAPTION", 0x80E},
    {"WMUSER_CALL_STATE", 0x7F0},
    {"WMUSER_DEVICE_INFO", 0x7F1},
    {"WMUSER_BLF_RELOAD", 0x7F2},
    {"WMUSER_DEVICE_NAME", 0x7F3},
    {"WMUSER_LAMP_SELECTED", 0x800},
    {"WMUSER_SELECT_LAMP", 0x805},
    {"WMUSER_INFO_PAGE", 0x806},
    {"WMUSER_BLF_FILTER", 0x812},
    {"WMUSER_ORBIT_PARK", 0x813},
    {"WMUSER_DID_RELOAD", 0x80D},
    {"WMUSER_REMEASURE", 0x469},
    {"WMUSER_LAMP_SIZE", 0x7E8},
    {"WMUSER_LAMP_CLOSED", 0x7EA},
    {"WMUSER_BLF_EDIT", 0x7F4},
    {"WMUSER_BLF_DELETE", 0x7F5},
    {"WMUSER_BLF_DIAL", 0x7F6},
    {"WMUSER_BLF_PICKUP", 0x7F7},
    {"WMUSER_BLF_REFRESH", 0x7F8},
    {"WMUSER_BLF_DND", 0x814},
    {"WMUSER_BLF_FORWARD", 0x815},
    {"WMUSER_LAMP_ARROW", 0x816},
    {"WMUSER_BLF_XFER", 0x817},
    {"WMUSER_BLF_DEALLOCATE", 0x819},
    {"WMUSER_GROUP_NEW", 0x7ED},
    {"WMUSER_BLF_GROUP_CHANGED", 0x7EF},
    {"WMUSER_STATION_GROUP_HIDDEN", 0x7FF},
    {"WMUSER_INPLACE_SELECTED", 0x811},
    {"WMUSER_XFER_PACING", 0x830},
    {"WMUSER_LOG_LINE", 0x1CA4},
};

TEST(ConsoleMessages, EveryNumberIsTheOneOthersRelyOn) {
  // The loop below only proves that the listed messages exist. The equal count shows that
  // CONSOLE_MESSAGES holds nothing beyond them.
  ASSERT_EQ(std::size(kNumbers), CONSOLE_MESSAGES.size()) << "one entry per message";
  for (const Expected& expected : kNumbers) {
    const ConsoleMessage* message = FindConsoleMessage(expected.number);
    // This stops the test on a missing number, because the next line reads through the pointer.
    ASSERT_NE(message, nullptr) << expected.name;
    EXPECT_EQ(std::string(message->name), expected.name);
  }
  // Both numbers are gaps between listed neighbours: 0x7E9 lies between 0x7E8 and 0x7EA, and 0x818
  // between 0x817 and 0x819. The lookup must match exactly and not by range.
  EXPECT_EQ(FindConsoleMessage(0x7E9), nullptr);
  EXPECT_EQ(FindConsoleMessage(0x818), nullptr);
}

TEST(ConsoleMessages, OnlyTheOutgoingReloadIsTakenFromOutside) {
  for (const ConsoleMessage& message : CONSOLE_MESSAGES) {
    // Comparing the two results checks both directions: the reload must be accepted and every
    // other message refused.
    EXPECT_EQ(IsOutsideMessageAllowed(message.number), message.number == WMUSER_OUTGOING_RELOAD)
        << message.name;
  }
  // A system message is not in the table, so the loop above never tries one.
  EXPECT_FALSE(IsOutsideMessageAllowed(0x0010)) << "WM_CLOSE";
}

TEST(ConsoleMessages, TheSentOnesAreMarked) {
  std::set<std::string> sent;
  for (const ConsoleMessage& message : CONSOLE_MESSAGES)
    if (message.delivery == MessageDelivery::Sent) sent.insert(message.name);
  // Comparing whole sets fails on a missing mark as well as on an extra one, whatever the order of
  // the table.
  EXPECT_EQ(sent,
            (std::set<std::string>{"WMUSER_OUTGOING_RELOAD", "WMUSER_IM_SEND", "WMUSER_REMEASURE",
                                   "WMUSER_STATION_GROUP_HIDDEN", "WMUSER_INPLACE_SELECTED"}));
}

}  // namespace
