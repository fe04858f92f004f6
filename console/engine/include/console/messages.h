#pragma once
// The messages the engine sends or posts to the main frame and its views.
#include "win/types.h"

// wParam 0, lParam line index: the line's lamp state changed (sent by call states, posted by
// line closes); the frame relays it to the BLF view.
inline constexpr UINT WMUSER_CALL_STATE = 0x7F0;
// wParam 0, lParam line index: a line's lamp, forward state or name changed.
inline constexpr UINT WMUSER_DEVICE_INFO = 0x7F1;
inline constexpr UINT WMUSER_BLF_RELOAD = 0x7F2;
inline constexpr UINT WMUSER_DEVICE_NAME = 0x7F3;
inline constexpr UINT WMUSER_GROUP_NEW = 0x7ED;
inline constexpr UINT WMUSER_BLF_GROUP_CHANGED = 0x7EF;
inline constexpr UINT WMUSER_STATION_GROUP_HIDDEN = 0x7FF;
// wParam pane id, lParam value or string id.
inline constexpr UINT WMUSER_UPDATE_STATUSBAR = 0x46D;
// wParam caption string id, lParam bitmap id.
inline constexpr UINT WMUSER_XFER_CAPTION = 0x46B;
// wParam view id, lParam 0.
inline constexpr UINT WMUSER_SETUP_OPTION = 0x46E;
inline constexpr UINT WMUSER_INFO_PAGE = 0x806;
inline constexpr UINT WMUSER_F3 = 0x808;
// wParam 1: close Console and start the Rejoin program; 0: the Relaunch program.
inline constexpr UINT WMUSER_START_HELPER = 0x80B;
inline constexpr UINT WMUSER_DID_RELOAD = 0x80D;
inline constexpr UINT WMUSER_RECORD_CAPTION = 0x80E;
inline constexpr UINT WMUSER_F5 = 0x80F;
// wParam orbit slot, lParam mode (0 free, 1 occupied, 2 all free).
inline constexpr UINT WMUSER_ORBIT_PARK = 0x813;
inline constexpr UINT WMUSER_OUTGOING_RELOAD = 0xBD0;
// wParam 0, lParam milliseconds: a blind transfer waits for its turn; the frame sets
// IDT_XFER_PACING for that long and then calls CTAPILine::OnTransferTimer.
inline constexpr UINT WMUSER_XFER_PACING = 0x814;

// The frame's timer for the wait on a LINE_REPLY.
inline constexpr UINT IDT_LINE_REPLY = 127;
inline constexpr UINT IDT_XFER_PACING = 128;
// WM_COMMAND posted to the frame: activate the active-calls view.
inline constexpr UINT ID_VIEW_F3 = 32781;
