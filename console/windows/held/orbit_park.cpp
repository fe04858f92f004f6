/*
 * Works out the note text of held calls and the pictures and positions of the ten orbit keys. One
 * table of bitmap ids ties a slot and its state to a picture: OrbitBitmapIds reads ids from it,
 * and OrbitBitmap searches it for an id and has DrawOrbitButton paint the key, so no image is
 * loaded. HeldLayout places the list and the keys in the pane.
 */
#include "windows/held/orbit_park.h"

#include <QPainter>
#include <cstdio>

#include "console/tapi_line.h"
#include "windows/calllist/incoming_columns.h"

namespace {

// Per slot: free up, down, focus, then parked up, down, focus.
constexpr UINT kOrbitBitmaps[10][6] = {
    {395, 394, 454, 434, 414, 435}, {397, 396, 446, 417, 416, 443}, {399, 398, 447, 419, 418, 442},
    {401, 400, 448, 421, 420, 441}, {403, 402, 449, 423, 422, 440}, {405, 404, 450, 425, 424, 439},
    {407, 406, 451, 427, 426, 438}, {409, 408, 452, 429, 428, 437}, {411, 410, 453, 431, 430, 436},
    {413, 412, 445, 433, 432, 444},
};

}  // namespace

std::string HeldNoteText(const CTAPILine& tapi, const CALLENTRY& call) {
  const DWORD target = call.dwHoldTarget;
  const int line = static_cast<int>(target);
  // Up to KTR_NO_HOLD_TARGET the target is taken as a line number; one that fails the line checks
  // falls through to the plain note at the end.
  if (target <= KTR_NO_HOLD_TARGET && tapi.IsValidLine(line) &&
      line < static_cast<int>(tapi.m_pLines.size())) {
    const std::string address = tapi.m_pLines[static_cast<size_t>(line)].strAddress;
    return JoinCallTexts("T:" + address + " " + call.strNote, call.strRedirect);
  }
  if (target > KTR_NO_HOLD_TARGET) {
    // The low four bits name the orbit: a target ending in 7 gives "P:7", one ending in 0xC a bare
    // "P:".
    const DWORD slot = target & 0xF;
    // The engine parks in orbits 0 to 9 only; another number is left out rather than shown.
    const std::string orbit = slot < KTR_ORBIT_SLOTS ? std::to_string(slot) : std::string();
    return JoinCallTexts("P:" + orbit, call.strNote);
  }
  return JoinCallTexts(call.strNote, "");
}

// The slot must be 0 to 9, as it is not checked. Slot 0 parked skips three ids and gives 434, 414
// and 435.
COrbitBitmaps OrbitBitmapIds(int slot, bool parked) {
  const UINT* ids = kOrbitBitmaps[slot] + (parked ? 3 : 0);
  return {ids[0], ids[1], ids[2]};
}

std::string OrbitCode(int slot) {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", slot);
  return code;
}

QPixmap OrbitBitmap(UINT id) {
  for (int slot = 0; slot < 10; ++slot) {
    for (int look = 0; look < 6; ++look) {
      if (kOrbitBitmaps[slot][look] != id) continue;
      // Id 414 is slot 0, look 4: parked, and 4 % 3 = 1 is the table's down column, so OrbitLook
      // has to number its values in the table's order.
      return DrawOrbitButton(slot, look >= 3, static_cast<OrbitLook>(look % 3));
    }
  }
  return {};
}

QPixmap DrawOrbitButton(int slot, bool parked, OrbitLook look) {
  constexpr int size = ORBIT_BUTTON_SIZE;
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // Free: a raised grey-green key with a dark digit. Parked: a red key with a white bold digit.
  // Pressed: the face darker, its edges sunken and the digit moved down. Focused: a thick blue
  // ring around the face, so that the key the keyboard is on stands out in either state.
  const bool down = look == OrbitLook::Down;
  const bool focus = look == OrbitLook::Focus;
  QColor face = parked ? QColor(206, 38, 28) : QColor(196, 214, 196);
  if (down) face = face.darker(125);
  const QRect outer(0, 0, size, size);
  painter.fillRect(outer, QColor(96, 96, 96));
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  painter.fillRect(inner, face);
  const QColor light = face.lighter(150), dark = face.darker(160);
  painter.setPen(down ? dark : light);
  painter.drawLine(inner.topLeft(), inner.topRight());
  painter.drawLine(inner.topLeft(), inner.bottomLeft());
  painter.setPen(down ? light : dark);
  painter.drawLine(inner.bottomLeft(), inner.bottomRight());
  painter.drawLine(inner.topRight(), inner.bottomRight());
  if (focus) {
    QPen ring(QColor(0, 70, 200));
    ring.setWidth(3);
    ring.setJoinStyle(Qt::MiterJoin);
    painter.setPen(ring);
    // The pen is 3 wide and centred on the line, so the rectangle is pulled in to keep the whole
    // ring inside the picture.
    painter.drawRect(outer.adjusted(1, 1, -2, -2));
  }
  QFont font = painter.font();
  font.setBold(parked || focus);
  painter.setFont(font);
  painter.setPen(parked ? Qt::white : QColor(20, 30, 20));
  const int shift = down ? 1 : 0;
  painter.drawText(outer.translated(shift, shift), Qt::AlignCenter, QString::number(slot));
  return picture;
}

CHeldLayout HeldLayout(int width, int height, bool park) {
  CHeldLayout layout{};
  layout.buttonsShown = park;
  int listHeight = height - 29;
  if (park && width >= 240) {
    for (int n = 0; n < 10; ++n)
      layout.buttons[static_cast<size_t>(n)] =
          QRect(1 + ORBIT_BUTTON_SIZE * n, height - 25, ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE);
    // The list starts at 27 and ends 3 above the keys: at height 200 it is 145 high and ends at
    // 172, with the keys at 175.
    listHeight = height - 55;
  } else if (park) {
    for (int n = 0; n < 10; ++n) {
      const int column = n % 5;
      // Below a width of 240 the keys form two rows of five; key 7 falls in column 2 of the lower
      // row.
      const int y = n < 5 ? height - 49 : height - 25;
      layout.buttons[static_cast<size_t>(n)] =
          QRect(1 + ORBIT_BUTTON_SIZE * column, y, ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE);
    }
    listHeight = height - 79;
  }
  layout.list = QRect(1, 27, width - 2, listHeight);
  return layout;
}
