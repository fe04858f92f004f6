/*
 * One fixed table, with a row for each lamp state, supplies the icon ids, face colours, letters
 * and names. Call states and speed-dial kinds are first reduced to a LampState, which then selects
 * a table row or, together with the view's palette, a pair of colours. LampStateOfValue goes the
 * other way, from a card icon id back to its state, so a caller that keeps just the icon id can
 * still find the colours. The table is constant and no function keeps anything between calls.
 */
#include "windows/blf/lamp_state.h"

#include <cstdlib>

#include <QPainter>
#include <array>

#include "console/tapi_line.h"

namespace {

// The list and the cards use different icon ids for the same state, so an id also tells which of
// the two shapes to draw.
struct LampStateInfo {
  const char* name;
  UINT listIcon;
  UINT cardIcon;
  QRgb colour;  // the lamp's face in its icons
  char mark;    // a letter on the face, 0 for none
};

// Rows must stand in LampState order, because the state's value is the index. A surplus row does
// not compile, but a missing one leaves a zeroed row at the end with a null name.
constexpr std::array<LampStateInfo, LAMP_STATE_COUNT> kStates = {{
    {"IDLE", 276, 285, qRgb(120, 200, 120), 0},
    {"OFFERING", 271, 287, qRgb(255, 170, 0), 'R'},
    {"DIALTONE", 265, 281, qRgb(120, 180, 255), 'D'},
    {"RINGBACK", 272, 288, qRgb(255, 120, 60), 'B'},
    {"CONN", 459, 458, qRgb(220, 40, 40), 'C'},
    {"BUSY", 275, 291, qRgb(160, 0, 0), 'X'},
    {"CONF", 264, 280, qRgb(200, 60, 200), 'M'},
    {"HOLD", 268, 284, qRgb(240, 220, 60), 'H'},
    {"DISCONN", 266, 282, qRgb(150, 150, 150), '-'},
    {"UNKNOWN", 263, 279, qRgb(200, 200, 200), '?'},
    {"DND", 267, 283, qRgb(90, 90, 90), 'N'},
    {"LOCK", 270, 286, qRgb(60, 60, 120), 'L'},
    {"FWD", 389, 391, qRgb(0, 160, 200), 'F'},
    {"SPEED", 273, 289, qRgb(80, 130, 220), 'S'},
    {"STNSPD", 274, 290, qRgb(40, 90, 180), 'T'},
    {"OUTSPD", 388, 390, qRgb(150, 100, 220), 'O'},
    {"CLOSED", 340, 341, qRgb(40, 40, 40), 'x'},
}};

// LAMP_STATE_COUNT, the "no such state" result of LampStateOfValue, falls back to the UNKNOWN row
// instead of reading past the table.
const LampStateInfo& Info(LampState state) {
  return kStates[state < LAMP_STATE_COUNT ? state : LAMP_UNKNOWN];
}

}  // namespace

// The station flags count only while the line is idle: a locked line with an incoming call shows
// OFFERING, not LOCK.
LampState LineLampState(DWORD callState, BOOL locked, BOOL dnd, BOOL forwardAll) {
  switch (callState) {
    case LINECALLSTATE_IDLE:
      if (locked) return LAMP_LOCK;
      if (dnd) return LAMP_DND;
      if (forwardAll) return LAMP_FWD;
      return LAMP_IDLE;
    case LINECALLSTATE_OFFERING:
    case LINECALLSTATE_ACCEPTED: return LAMP_OFFERING;
    case LINECALLSTATE_DIALTONE:
    case LINECALLSTATE_DIALING:
    case LINECALLSTATE_PROCEEDING: return LAMP_DIALTONE;
    case LINECALLSTATE_RINGBACK: return LAMP_RINGBACK;
    case LINECALLSTATE_CONNECTED: return LAMP_CONN;
    case LINECALLSTATE_BUSY: return LAMP_BUSY;
    case LINECALLSTATE_CONFERENCED: return LAMP_CONF;
    case LINECALLSTATE_ONHOLD:
    case LINECALLSTATE_ONHOLDPENDCONF:
    case LINECALLSTATE_ONHOLDPENDTRANSFER: return LAMP_HOLD;
    case LINECALLSTATE_DISCONNECTED: return LAMP_DISCONN;
    case LINE_LAMP_OUT_OF_SERVICE:
    case LINE_LAMP_CLOSED: return LAMP_CLOSED;
    // An unlisted call state shows as UNKNOWN, not IDLE, so that it is not taken for a free line.
    default: return LAMP_UNKNOWN;
  }
}

LampState SpeedDialLampState(BYTE kind) {
  switch (kind) {
    case 1:
    case 2: return LAMP_STNSPD;
    case 3: return LAMP_OUTSPD;
    default: return LAMP_SPEED;
  }
}

UINT LampListIconId(LampState state) { return Info(state).listIcon; }
UINT LampCardIconId(LampState state) { return Info(state).cardIcon; }

// Indexes run from 0 to 16 and the card ids start at 279, so the two ranges cannot be confused: 4
// and 458 both give CONN. A list icon id such as 276 matches neither.
LampState LampStateOfValue(UINT value) {
  if (value < LAMP_STATE_COUNT) return static_cast<LampState>(value);
  for (int state = 0; state < LAMP_STATE_COUNT; ++state)
    if (kStates[state].cardIcon == value) return static_cast<LampState>(state);
  return LAMP_STATE_COUNT;
}

// The bounds check keeps a failed lookup from indexing one past the last row.
const char* LampStateName(UINT value) {
  const LampState state = LampStateOfValue(value);
  return state < LAMP_STATE_COUNT ? kStates[state].name : "";
}

QPixmap LampIcon(UINT iconId) {
  for (const LampStateInfo& info : kStates) {
    const bool card = info.cardIcon == iconId;
    if (!card && info.listIcon != iconId) continue;
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a one pixel pen, shapes from 1.5 to 14.5 have their outline on pixels 1 to 14, clear of
    // the picture's edge.
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(info.colour));
    // The list shows round lamps, the cards square keys.
    if (card)
      painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    else
      painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (info.mark) {
      QFont font = painter.font();
      font.setPixelSize(9);
      font.setBold(true);
      painter.setFont(font);
      // The letter contrasts with the face: OFFERING has a grey value of 172 and gets black, CONN
      // has 101 and gets white.
      painter.setPen(qGray(info.colour) > 140 ? Qt::black : Qt::white);
      painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(info.mark)));
    }
    return picture;
  }
  return {};
}

std::vector<QPixmap> LampListImages() {
  std::vector<QPixmap> images;
  for (const LampStateInfo& info : kStates) images.push_back(LampIcon(info.listIcon));
  return images;
}

// The whole value is compared, not its bits, so 6 is not external.
bool IsExternalOrigin(DWORD origin) { return origin == 2 || origin == 4; }

CLampColours LampListColours(LampState state, DWORD connectedOrigin, const CLampPalette& palette) {
  switch (state) {
    case LAMP_OFFERING: return {palette.offeringBk, LAMP_RGB_WHITE};
    case LAMP_RINGBACK:
    case LAMP_BUSY:
    case LAMP_CONF: return {palette.busyBk, LAMP_RGB_WHITE};
    case LAMP_CONN:
      return {IsExternalOrigin(connectedOrigin) ? palette.busyExtBk : palette.busyBk,
              LAMP_RGB_WHITE};
    case LAMP_HOLD: return {palette.onHoldBk, LAMP_HOLD_TEXT};
    case LAMP_DND:
    case LAMP_LOCK:
    case LAMP_CLOSED: return {palette.dndBk, LAMP_RGB_WHITE};
    case LAMP_FWD: return {palette.forwardAllBk, LAMP_RGB_WHITE};
    // Idle, dial tone, disconnected, unknown and the speed-dial states are plain black on white.
    default: return {LAMP_RGB_WHITE, LAMP_RGB_BLACK};
  }
}

namespace {

// Perceived brightness, 0 to 255, of a 0x00BBGGRR colour.
int Brightness(DWORD colour) {
  // Red is the lowest byte here, the reverse of the QRgb values in the table above.
  const int red = static_cast<int>(colour & 0xFF), green = static_cast<int>(colour >> 8 & 0xFF),
            blue = static_cast<int>(colour >> 16 & 0xFF);
  // The weights add up to 1000, so white gives exactly 255; RGB(90,148,210) gives 137.
  return (299 * red + 587 * green + 114 * blue) / 1000;
}

}  // namespace

// White (255) on RGB(235,235,235) differs by 20 and turns black; on a background of brightness 155
// it differs by exactly 100 and stays. A replaced colour differs from the background by at least
// 128.
DWORD LampReadableText(DWORD text, DWORD back) {
  constexpr int kLeast = 100;
  if (std::abs(Brightness(text) - Brightness(back)) >= kLeast) return text;
  return Brightness(back) >= 128 ? LAMP_RGB_BLACK : LAMP_RGB_WHITE;
}

CLampColours LampCardColours(bool marked, bool lineCard, LampState state, DWORD connectedOrigin,
                             const CLampPalette& palette) {
  if (marked) return {LAMP_MARKED_BACK, LAMP_MARKED_TEXT};
  // The state and origin are not looked at for a card that is not a line.
  if (!lineCard) return {LAMP_SHARED_BACK, LAMP_RGB_BLACK};
  switch (state) {
    case LAMP_DND:
    case LAMP_LOCK:
    case LAMP_CLOSED: return {palette.dndBk, LAMP_RGB_BLACK};
    case LAMP_HOLD: return {palette.onHoldBk, LAMP_RGB_BLACK};
    case LAMP_OFFERING: return {palette.offeringBk, LAMP_RGB_BLACK};
    // Unlike the list, a ringback card takes the connected call's origin, and busy and
    // conference cards stay plain.
    case LAMP_RINGBACK:
    case LAMP_CONN:
      return {IsExternalOrigin(connectedOrigin) ? palette.busyExtBk : palette.busyBk,
              LAMP_RGB_BLACK};
    case LAMP_FWD: return {palette.forwardAllBk, LAMP_RGB_BLACK};
    default: return {LAMP_SHARED_BACK, LAMP_RGB_BLACK};
  }
}
