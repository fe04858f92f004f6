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
  if (target <= KTR_NO_HOLD_TARGET && tapi.IsValidLine(line) &&
      line < static_cast<int>(tapi.m_pLines.size())) {
    const std::string address = tapi.m_pLines[static_cast<size_t>(line)].strAddress;
    return JoinCallTexts("T:" + address + " " + call.strNote, call.strRedirect);
  }
  if (target > KTR_NO_HOLD_TARGET) {
    const DWORD slot = target & 0xF;
    // The engine parks in orbits 0 to 9 only; another number is left out rather than shown.
    const std::string orbit = slot < KTR_ORBIT_SLOTS ? std::to_string(slot) : std::string();
    return JoinCallTexts("P:" + orbit, call.strNote);
  }
  return JoinCallTexts(call.strNote, "");
}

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
      const bool parked = look >= 3;
      const int kind = look % 3;  // 0 up, 1 down, 2 focus
      QPixmap picture(ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE);
      picture.fill(Qt::transparent);
      QPainter painter(&picture);
      QColor face = parked ? QColor(220, 60, 40) : QColor(170, 200, 170);
      if (kind == 1) face = face.darker(130);
      painter.fillRect(1, 1, ORBIT_BUTTON_SIZE - 2, ORBIT_BUTTON_SIZE - 2, face);
      painter.setPen(kind == 2 ? QColor(0, 0, 160) : QColor(90, 90, 90));
      painter.drawRect(0, 0, ORBIT_BUTTON_SIZE - 1, ORBIT_BUTTON_SIZE - 1);
      if (kind == 2) painter.drawRect(2, 2, ORBIT_BUTTON_SIZE - 5, ORBIT_BUTTON_SIZE - 5);
      painter.setPen(parked ? Qt::white : Qt::black);
      const int shift = kind == 1 ? 1 : 0;
      painter.drawText(QRect(shift, shift, ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE), Qt::AlignCenter,
                       QString::number(slot));
      return picture;
    }
  }
  return {};
}

CHeldLayout HeldLayout(int width, int height, bool park) {
  CHeldLayout layout{};
  layout.buttonsShown = park;
  int listHeight = height - 29;
  if (park && width >= 240) {
    for (int n = 0; n < 10; ++n)
      layout.buttons[static_cast<size_t>(n)] =
          QRect(1 + ORBIT_BUTTON_SIZE * n, height - 25, ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE);
    listHeight = height - 55;
  } else if (park) {
    for (int n = 0; n < 10; ++n) {
      const int column = n % 5;
      const int y = n < 5 ? height - 49 : height - 25;
      layout.buttons[static_cast<size_t>(n)] =
          QRect(1 + ORBIT_BUTTON_SIZE * column, y, ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE);
    }
    listHeight = height - 79;
  }
  layout.list = QRect(1, 27, width - 2, listHeight);
  return layout;
}
