#pragma once
// The 17 states a BLF lamp shows: how a line's merged call state and station flags, or a speed
// dial's kind, give the state, the icon of each state in the list and on the cards, the colours
// each state draws with and the name the view logs. Plain data; the view and the cards draw it.
#include <QPixmap>
#include <vector>

#include "win/types.h"

enum LampState {
  LAMP_IDLE = 0,
  LAMP_OFFERING,
  LAMP_DIALTONE,
  LAMP_RINGBACK,
  LAMP_CONN,
  LAMP_BUSY,
  LAMP_CONF,
  LAMP_HOLD,
  LAMP_DISCONN,
  LAMP_UNKNOWN,
  LAMP_DND,
  LAMP_LOCK,
  LAMP_FWD,
  LAMP_SPEED,
  LAMP_STNSPD,
  LAMP_OUTSPD,
  LAMP_CLOSED,
  LAMP_STATE_COUNT
};

// The line's state from its merged call state (a LINECALLSTATE_ value or one of the program's
// closed states) and its flags; for IDLE the locked flag wins over DND, DND over forward all.
LampState LineLampState(DWORD callState, BOOL locked, BOOL dnd, BOOL forwardAll);
// A speed dial's state from its kind (spdtype).
LampState SpeedDialLampState(BYTE kind);

// Icon resource ids: 16 x 16 icons for the list (in state order) and for the cards.
UINT LampListIconId(LampState state);
UINT LampCardIconId(LampState state);
// The state of a list image index or a card icon id; LAMP_STATE_COUNT for neither.
LampState LampStateOfValue(UINT value);
// "IDLE", "OFFERING", ... for a state index or a card icon id; "" for anything else.
const char* LampStateName(UINT value);

// The picture of a lamp icon id (list or card); a null pixmap for an id that is none of them.
QPixmap LampIcon(UINT iconId);
// The 17 list icons in state order: the list's image list.
std::vector<QPixmap> LampListImages();

// The document's colours as the lamps read them (0x00BBGGRR each).
struct CLampPalette {
  DWORD dndBk, forwardAllBk, offeringBk, onHoldBk, busyBk, busyExtBk;
};

struct CLampColours {
  DWORD back;
  DWORD text;
  bool operator==(const CLampColours&) const = default;
};
inline constexpr DWORD LAMP_RGB_WHITE = 0xFFFFFF;
inline constexpr DWORD LAMP_RGB_BLACK = 0x000000;
inline constexpr DWORD LAMP_HOLD_TEXT = 0x3C3C3C;    // RGB(60,60,60)
inline constexpr DWORD LAMP_MARKED_BACK = 0xD2945A;  // RGB(90,148,210)
inline constexpr DWORD LAMP_MARKED_TEXT = 0xFAF7F2;  // RGB(242,247,250)
inline constexpr DWORD LAMP_SHARED_BACK = 0xEBEBEB;  // RGB(235,235,235), the shared brush
// Origins of a line's first connected call that came from or went out on a trunk.
bool IsExternalOrigin(DWORD origin);

// A line row of the list: by its state and the origin of the line's first connected call.
CLampColours LampListColours(LampState state, DWORD connectedOrigin, const CLampPalette& palette);
// The text colour a lamp row is drawn in: its own, unless that is too close to a light
// background to read (white on the default pale state colours), when it is black.
DWORD LampReadableText(DWORD text, DWORD back);
// The icon and number of a card: marked cards first, then line cards by their state; speed-dial
// and other cards take the shared background. Text is black except on a marked card.
CLampColours LampCardColours(bool marked, bool lineCard, LampState state, DWORD connectedOrigin,
                             const CLampPalette& palette);
