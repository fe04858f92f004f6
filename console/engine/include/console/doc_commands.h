#pragma once
// The document's own menu commands, the enabling rules of the Call menu, the double-clicks on
// the status bar's panes and the ids they go by (CCastrelDoc's members in doc_commands*.cpp).
#include <string>

#include "console/command_ids.h"
#include "console/messages.h"
#include "console/status_pane_ids.h"
#include "console/string_ids.h"
#include "win/types.h"

class CTAPILine;

// The lamp icons of a line (GetLineStateBitmap).
inline constexpr int IDI_LAMP_CONFERENCED = 280;
inline constexpr int IDI_LAMP_DIALING = 281;
inline constexpr int IDI_LAMP_DISCONNECTED = 282;
inline constexpr int IDI_LAMP_FORWARDED = 283;
inline constexpr int IDI_LAMP_HELD = 284;
inline constexpr int IDI_LAMP_IDLE = 285;
inline constexpr int IDI_LAMP_LOCKED = 286;
inline constexpr int IDI_LAMP_OFFERING = 287;
inline constexpr int IDI_LAMP_RINGBACK = 288;
inline constexpr int IDI_LAMP_BUSY = 291;
inline constexpr int IDI_LAMP_OUT_OF_SERVICE = 341;
inline constexpr int IDI_LAMP_FORWARD_TYPE_1 = 391;
inline constexpr int IDI_LAMP_CONNECTED = 458;
inline constexpr int IDI_LAMP_OTHER = 279;

// A menu item as its update rule leaves it.
struct COMMANDSTATE {
  BOOL bEnabled = TRUE;
  BOOL bChecked = FALSE;
  bool operator==(const COMMANDSTATE&) const = default;
};

// The Call menu's rule for id over the session and the call lists the main frame shows: FALSE
// when the id has no rule here, else TRUE with *enabled set.
BOOL CallCommandEnabled(CTAPILine& tapi, UINT id, BOOL* enabled);

// The lamp icon of a line of the session (CCastrelDoc::GetLineStateBitmap): by *lineIndex, or
// by tel when lineIndex is null or negative; *lineIndex becomes the line used, -1 for none.
int LineStateBitmap(const CTAPILine& tapi, const std::string& tel, int* lineIndex);

// What the document's commands ask of a view beyond its messages. A view implements what it
// has; a view that does not (or is not there) lets that step do nothing.
class IDocCommandView {
 public:
  virtual ~IDocCommandView() = default;
  // The incoming, active and held views: every row goes.
  virtual void DeleteAllItems() {}
  // The call and search views: repainted whole, background erased.
  virtual void RedrawWhole() {}
  // The info board: Option "Info Help" changed; a station's instant message arrived.
  virtual void LoadOptions(DWORD /*infoHelp*/) {}
  virtual void OnMessageReceived(const std::string& /*text*/) {}
  // The DID queue: the BLF groups that no longer exist leave its list.
  virtual void RemoveMissingBlfGroups() {}
  // The buttons view: the park mode was read again.
  virtual void EnableParkOrbitButton() {}
};
