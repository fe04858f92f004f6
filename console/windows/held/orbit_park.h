#pragma once
// The held view's rules, without widgets: the Note text of a held call, the ten orbit buttons'
// bitmaps and where the list and the buttons go.
#include <QPixmap>
#include <QRect>
#include <array>
#include <string>

#include "win/types.h"

class CTAPILine;
struct CALLENTRY;

inline constexpr UINT IDC_HELD_LIST = 1002;
// The orbit buttons of slots 0 to 9 are controls 1157 to 1166.
inline constexpr UINT IDC_ORBIT_FIRST = 1157;
inline constexpr int ORBIT_BUTTON_SIZE = 24;

// "T:" and the target station, the note and the additional note while the call waits for a
// transfer; "P:" and the orbit with the note while it is parked; else the note. Trailing blanks
// are removed.
std::string HeldNoteText(const CTAPILine& tapi, const CALLENTRY& call);

// A slot's bitmap resources: up, down and focus.
struct COrbitBitmaps {
  UINT up, down, focus;
};
COrbitBitmaps OrbitBitmapIds(int slot, bool parked);
// The picture of one of the sixty orbit bitmaps; a null pixmap for any other id.
QPixmap OrbitBitmap(UINT id);
enum class OrbitLook { Up, Down, Focus };
QPixmap DrawOrbitButton(int slot, bool parked, OrbitLook look);
// "000" to "009".
std::string OrbitCode(int slot);

struct CHeldLayout {
  QRect list;
  bool buttonsShown;
  std::array<QRect, 10> buttons;
};
CHeldLayout HeldLayout(int width, int height, bool park);
