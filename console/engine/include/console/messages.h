#pragma once
// Console's private window messages: every number, who sends it to whom and its parameters.
// Views, lamp cards and dialogs post to the main frame, which acts or posts the message on to
// the pane that owns the job; the engine posts or sends to the frame or to a view. Messages are
// posted unless the line says "sent"; the frame always posts when it passes one on.
// A view is named in a parameter by its form-template id (IDD_... of console/command_ids.h).
// Parameters are plain integers: only WMUSER_IM_SEND carries an address, and it is sent from
// inside the process. From another process the frame takes WMUSER_OUTGOING_RELOAD alone.
#include <array>

#include "console/command_ids.h"
#include "console/trace_log.h"
#include "win/types.h"

// Focus and keyboard.
// panes -> frame when they get the focus (BLF and groups views: sent); lParam the view's id
// (info board 0).
inline constexpr UINT WMUSER_FOCUSED = 0x464;
// frame -> the view that had the focus before (active, find bar, held, incoming, DID queue).
inline constexpr UINT WMUSER_KILL_FOCUS = 0x465;
// frame -> find bar: draw the focus frame.
inline constexpr UINT WMUSER_SET_FOCUS = 0x466;
// BLF view, groups view -> frame when they get the focus.
inline constexpr UINT WMUSER_BLF_FOCUSED = 0x467;
// key filters -> frame, and frame -> buttons view or find bar: wParam character, lParam the
// WM_CHAR's key data.
inline constexpr UINT WMUSER_CHAR = 0x468;
// frame -> buttons view: wParam 13 (Return) or 45 ('-').
inline constexpr UINT WMUSER_KEY_INPUT = 0x801;
// buttons view -> frame after an Answer or Retrieve: lParam the view to focus (130).
inline constexpr UINT WMUSER_MOVE_FOCUS = 0x802;
// key filters -> frame, and frame -> find bar (0xE5 only): wParam virtual key (13, 46, 45,
// 0x15, 0xE5), lParam the WM_KEYDOWN's key data.
inline constexpr UINT WMUSER_VIRTUAL_KEY = 0x803;
// frame -> buttons view: clear the destination.
inline constexpr UINT WMUSER_DELETE_KEY = 0x804;
// frame -> incoming view (posted from F2, sent from the answer key '+').
inline constexpr UINT WMUSER_F2 = 0x807;
// frame (F3), engine (operator call connected), active view (call dropped on it) -> active view.
inline constexpr UINT WMUSER_F3 = 0x808;
// frame (F4), held view (call dropped on it) -> held view.
inline constexpr UINT WMUSER_F4 = 0x809;
// frame (F5, input-language key), engine (sent, a search found nothing) -> find bar.
inline constexpr UINT WMUSER_F5 = 0x80F;
// frame (F6) -> groups view.
inline constexpr UINT WMUSER_F6 = 0x810;

// Options, status and frame.
// frame -> active, BLF, buttons, groups, held or incoming view: re-read the options.
inline constexpr UINT WMUSER_OPTION_CHANGE = 0x46A;
// engine, info board -> frame: wParam status pane id (59141 to 59148), lParam its value.
inline constexpr UINT WMUSER_UPDATE_STATUSBAR = 0x46D;
// engine -> frame after the options dialog: wParam the view whose options changed (130, 132,
// 134, 164, 165, 167) or 385 for the function keys.
inline constexpr UINT WMUSER_SETUP_OPTION = 0x46E;
// status bar -> frame: wParam the pane id double-clicked, 0 for none.
inline constexpr UINT WMUSER_STATUS_DBLCLK = 0x80A;
// engine -> frame when the operator's or the last line closed: close Console, then start
// Relaunch (wParam 0) or Rejoin (wParam 1).
inline constexpr UINT WMUSER_START_HELPER = 0x80B;
// info board's first update -> frame: move to (0, 0) at the stored size and come to the top.
inline constexpr UINT WMUSER_RESTORE_FRAME = 0x80C;
// Wrenfield -> frame, sent from another process to the window of Console's class: the engine
// reloads the outgoing BLF groups.
inline constexpr UINT WMUSER_OUTGOING_RELOAD = 0xBD0;
// Send Message dialog -> frame, sent: wParam station number (16 bits), lParam the address of
// the dialog's 200-byte text buffer.
inline constexpr UINT WMUSER_IM_SEND = 0x1CA1;
inline constexpr DWORD IM_SEND_TEXT_BYTES = 200;

// Calls, lamps and the engine.
// engine -> frame -> buttons view: wParam caption id (11007 Transfer, 11018 Toggle), lParam
// first bitmap id (605, 629).
inline constexpr UINT WMUSER_XFER_CAPTION = 0x46B;
// engine -> frame -> buttons view: wParam caption id (11019 Stop Recording, 11013 Record),
// lParam first bitmap id (628, 612).
inline constexpr UINT WMUSER_RECORD_CAPTION = 0x80E;
// engine -> frame -> BLF view: lParam line index (sent on a call-state change, posted otherwise).
inline constexpr UINT WMUSER_CALL_STATE = 0x7F0;
// engine -> frame -> BLF view: lParam line index; forward, DND or station state changed.
inline constexpr UINT WMUSER_DEVICE_INFO = 0x7F1;
// engine -> BLF view: rebuild the lamp list.
inline constexpr UINT WMUSER_BLF_RELOAD = 0x7F2;
// engine -> BLF view: lamp names and notes changed.
inline constexpr UINT WMUSER_DEVICE_NAME = 0x7F3;
// lamp cards, BLF view -> frame -> buttons view: wParam 0 line lamp (lParam line index), 1
// speed-dial lamp (lParam its list position), 2 no lamp. Lamp card -> BLF view: lParam lamp index.
inline constexpr UINT WMUSER_LAMP_SELECTED = 0x800;
// BLF view -> lamp card: wParam 1 mark as selected, 0 unmark.
inline constexpr UINT WMUSER_SELECT_LAMP = 0x805;
// engine, frame, BLF view -> info board: wParam the page's HTML resource id.
inline constexpr UINT WMUSER_INFO_PAGE = 0x806;
// find bar -> frame -> BLF view: wParam 1 names, 0 numbers; lParam typed length, 0 no filter.
inline constexpr UINT WMUSER_BLF_FILTER = 0x812;
// engine -> held view: wParam orbit 0 to 9, lParam 1 parked, 0 free, 2 every orbit free.
inline constexpr UINT WMUSER_ORBIT_PARK = 0x813;
// engine -> DID queue view (sent when the operator line changed): reload the DID list.
inline constexpr UINT WMUSER_DID_RELOAD = 0x80D;
// incoming and held views -> their call list, sent: measure the row height again.
inline constexpr UINT WMUSER_REMEASURE = 0x469;

// Lamp cards -> the BLF view that owns them; lParam the card's lamp index.
// wParam new width, lParam here the new height.
inline constexpr UINT WMUSER_LAMP_SIZE = 0x7E8;
inline constexpr UINT WMUSER_LAMP_CLOSED = 0x7EA;
inline constexpr UINT WMUSER_BLF_EDIT = 0x7F4;
inline constexpr UINT WMUSER_BLF_DELETE = 0x7F5;
inline constexpr UINT WMUSER_BLF_DIAL = 0x7F6;
inline constexpr UINT WMUSER_BLF_PICKUP = 0x7F7;
inline constexpr UINT WMUSER_BLF_REFRESH = 0x7F8;
inline constexpr UINT WMUSER_BLF_DND = 0x814;
inline constexpr UINT WMUSER_BLF_FORWARD = 0x815;
// wParam the arrow's virtual key, 37 to 40.
inline constexpr UINT WMUSER_LAMP_ARROW = 0x816;
inline constexpr UINT WMUSER_BLF_XFER = 0x817;
inline constexpr UINT WMUSER_BLF_DEALLOCATE = 0x819;

// Groups.
// engine -> groups view: wParam 0 user group, 1 station group; lParam the group's list position.
inline constexpr UINT WMUSER_GROUP_NEW = 0x7ED;
// engine, active view -> BLF view (active view also -> groups view); groups view, engine ->
// frame -> BLF view.
inline constexpr UINT WMUSER_BLF_GROUP_CHANGED = 0x7EF;
// engine -> groups view, sent: lParam the hidden station group's list position.
inline constexpr UINT WMUSER_STATION_GROUP_HIDDEN = 0x7FF;
// in-place combo box -> its list, sent: lParam the chosen entry's item data.
inline constexpr UINT WMUSER_INPLACE_SELECTED = 0x811;
// engine -> frame: a blind transfer waits for its turn; lParam milliseconds. The frame sets
// IDT_XFER_PACING for that long and then calls CTAPILine::OnTransferTimer.
inline constexpr UINT WMUSER_XFER_PACING = 0x830;

// How a message travels.
enum class MessageDelivery {
  Posted,
  Sent,
  // sent by some senders, posted by others (the line above its number says which)
  Either,
};

struct ConsoleMessage {
  UINT number;
  const char* name;
  MessageDelivery delivery;
  // Taken from another process (the same user's only).
  bool fromOutside;
};

// Every window message above and the log thread's message, one entry each.
inline constexpr std::array<ConsoleMessage, 53> CONSOLE_MESSAGES = {{
    {WMUSER_FOCUSED, "WMUSER_FOCUSED", MessageDelivery::Either, false},
    {WMUSER_KILL_FOCUS, "WMUSER_KILL_FOCUS", MessageDelivery::Posted, false},
    {WMUSER_SET_FOCUS, "WMUSER_SET_FOCUS", MessageDelivery::Posted, false},
    {WMUSER_BLF_FOCUSED, "WMUSER_BLF_FOCUSED", MessageDelivery::Posted, false},
    {WMUSER_CHAR, "WMUSER_CHAR", MessageDelivery::Posted, false},
    {WMUSER_KEY_INPUT, "WMUSER_KEY_INPUT", MessageDelivery::Posted, false},
    {WMUSER_MOVE_FOCUS, "WMUSER_MOVE_FOCUS", MessageDelivery::Posted, false},
    {WMUSER_VIRTUAL_KEY, "WMUSER_VIRTUAL_KEY", MessageDelivery::Posted, false},
    {WMUSER_DELETE_KEY, "WMUSER_DELETE_KEY", MessageDelivery::Posted, false},
    {WMUSER_F2, "WMUSER_F2", MessageDelivery::Either, false},
    {WMUSER_F3, "WMUSER_F3", MessageDelivery::Posted, false},
    {WMUSER_F4, "WMUSER_F4", MessageDelivery::Posted, false},
    {WMUSER_F5, "WMUSER_F5", MessageDelivery::Either, false},
    {WMUSER_F6, "WMUSER_F6", MessageDelivery::Posted, false},
    {WMUSER_OPTION_CHANGE, "WMUSER_OPTION_CHANGE", MessageDelivery::Posted, false},
    {WMUSER_UPDATE_STATUSBAR, "WMUSER_UPDATE_STATUSBAR", MessageDelivery::Posted, false},
    {WMUSER_SETUP_OPTION, "WMUSER_SETUP_OPTION", MessageDelivery::Posted, false},
    {WMUSER_STATUS_DBLCLK, "WMUSER_STATUS_DBLCLK", MessageDelivery::Posted, false},
    {WMUSER_START_HELPER, "WMUSER_START_HELPER", MessageDelivery::Posted, false},
    {WMUSER_RESTORE_FRAME, "WMUSER_RESTORE_FRAME", MessageDelivery::Posted, false},
    {WMUSER_OUTGOING_RELOAD, "WMUSER_OUTGOING_RELOAD", MessageDelivery::Sent, true},
    {WMUSER_IM_SEND, "WMUSER_IM_SEND", MessageDelivery::Sent, false},
    {WMUSER_XFER_CAPTION, "WMUSER_XFER_CAPTION", MessageDelivery::Posted, false},
    {WMUSER_RECORD_CAPTION, "WMUSER_RECORD_CAPTION", MessageDelivery::Posted, false},
    {WMUSER_CALL_STATE, "WMUSER_CALL_STATE", MessageDelivery::Either, false},
    {WMUSER_DEVICE_INFO, "WMUSER_DEVICE_INFO", MessageDelivery::Either, false},
    {WMUSER_BLF_RELOAD, "WMUSER_BLF_RELOAD", MessageDelivery::Posted, false},
    {WMUSER_DEVICE_NAME, "WMUSER_DEVICE_NAME", MessageDelivery::Posted, false},
    {WMUSER_LAMP_SELECTED, "WMUSER_LAMP_SELECTED", MessageDelivery::Posted, false},
    {WMUSER_SELECT_LAMP, "WMUSER_SELECT_LAMP", MessageDelivery::Posted, false},
    {WMUSER_INFO_PAGE, "WMUSER_INFO_PAGE", MessageDelivery::Posted, false},
    {WMUSER_BLF_FILTER, "WMUSER_BLF_FILTER", MessageDelivery::Posted, false},
    {WMUSER_ORBIT_PARK, "WMUSER_ORBIT_PARK", MessageDelivery::Posted, false},
    {WMUSER_DID_RELOAD, "WMUSER_DID_RELOAD", MessageDelivery::Either, false},
    {WMUSER_REMEASURE, "WMUSER_REMEASURE", MessageDelivery::Sent, false},
    {WMUSER_LAMP_SIZE, "WMUSER_LAMP_SIZE", MessageDelivery::Posted, false},
    {WMUSER_LAMP_CLOSED, "WMUSER_LAMP_CLOSED", MessageDelivery::Posted, false},
    {WMUSER_BLF_EDIT, "WMUSER_BLF_EDIT", MessageDelivery::Posted, false},
    {WMUSER_BLF_DELETE, "WMUSER_BLF_DELETE", MessageDelivery::Posted, false},
    {WMUSER_BLF_DIAL, "WMUSER_BLF_DIAL", MessageDelivery::Posted, false},
    {WMUSER_BLF_PICKUP, "WMUSER_BLF_PICKUP", MessageDelivery::Posted, false},
    {WMUSER_BLF_REFRESH, "WMUSER_BLF_REFRESH", MessageDelivery::Posted, false},
    {WMUSER_BLF_DND, "WMUSER_BLF_DND", MessageDelivery::Posted, false},
    {WMUSER_BLF_FORWARD, "WMUSER_BLF_FORWARD", MessageDelivery::Posted, false},
    {WMUSER_LAMP_ARROW, "WMUSER_LAMP_ARROW", MessageDelivery::Posted, false},
    {WMUSER_BLF_XFER, "WMUSER_BLF_XFER", MessageDelivery::Posted, false},
    {WMUSER_BLF_DEALLOCATE, "WMUSER_BLF_DEALLOCATE", MessageDelivery::Posted, false},
    {WMUSER_GROUP_NEW, "WMUSER_GROUP_NEW", MessageDelivery::Posted, false},
    {WMUSER_BLF_GROUP_CHANGED, "WMUSER_BLF_GROUP_CHANGED", MessageDelivery::Posted, false},
    {WMUSER_STATION_GROUP_HIDDEN, "WMUSER_STATION_GROUP_HIDDEN", MessageDelivery::Sent, false},
    {WMUSER_INPLACE_SELECTED, "WMUSER_INPLACE_SELECTED", MessageDelivery::Sent, false},
    {WMUSER_XFER_PACING, "WMUSER_XFER_PACING", MessageDelivery::Posted, false},
    // A thread message: no window receives it.
    {WMUSER_LOG_LINE, "WMUSER_LOG_LINE", MessageDelivery::Posted, false},
}};

constexpr bool EachConsoleMessageOnce() {
  for (std::size_t i = 0; i < CONSOLE_MESSAGES.size(); ++i) {
    if (!CONSOLE_MESSAGES[i].name) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (CONSOLE_MESSAGES[j].number == CONSOLE_MESSAGES[i].number) return false;
  }
  return true;
}
static_assert(EachConsoleMessageOnce(), "every entry filled in, no number twice");

// The entry of a message number; null for a number that is not Console's.
constexpr const ConsoleMessage* FindConsoleMessage(UINT number) {
  for (const ConsoleMessage& message : CONSOLE_MESSAGES)
    if (message.number == number) return &message;
  return nullptr;
}

// True for the messages another process may post or send to Console's frame.
constexpr bool IsOutsideMessageAllowed(UINT number) {
  const ConsoleMessage* message = FindConsoleMessage(number);
  return message && message->fromOutside;
}

// Commands windows post to one another as WM_COMMAND (the menu and button ids; the menu ids
// are in console/command_ids.h).
// frame -> buttons view: the twenty call-control buttons, 500 to 519 in button order.
inline constexpr UINT IDC_BTN_FIRST = 500;
inline constexpr UINT IDC_BTN_LAST = 519;
// frame -> info board: ID_VIEW_CLEAR_INFOBOARD.
// frame -> active, incoming, held view: the Refresh commands (ID_VIEW_REFRESH_ACTIVE,
// ID_VIEW_REFRESH_INCOMING, ID_VIEW_REFRESH_HELD).
// lamp card -> frame: F2 to F6 pressed on a card (ID_VIEW_F2 to ID_VIEW_F6); ID_VIEW_F3 also
// engine -> frame: an operator call was answered elsewhere, show the active view.
// incoming view -> frame: double-click on an incoming call (Answer, ID_CALL_ANSWER).
// held view -> frame: double-click on a held call (Unhold, ID_CALL_UNHOLD).
// frame -> frame: flex keys bound to the engine's commands (ID_TOOLS_SEND_MESSAGE,
// ID_TOOLS_ENABLE_MESSAGE, the ID_CALL_DEALLOC_... commands, ID_CALL_MY_VOICE_MAIL,
// ID_CALL_LEAVE_VOICE_MESSAGE).

// The frame's timer for the engine's wait on a LINE_REPLY.
inline constexpr UINT IDT_LINE_REPLY = 127;
// The frame's timer for a paced blind transfer (WMUSER_XFER_PACING).
inline constexpr UINT IDT_XFER_PACING = 128;
