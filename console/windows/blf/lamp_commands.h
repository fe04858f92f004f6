#pragma once
// The lamp commands: the ids and texts of the view's and a card's lamp menu and which items
// each situation greys, what the engine is asked for each command, the double click's default
// action and what a call dropped on a lamp becomes. The engine is reached through
// ILampActions, so the rules are driven without a TAPI session.
#include <functional>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/string_ids.h"
#include "win/types.h"

class CTAPILine;
class QPoint;
class QWidget;

// Menu resources.
inline constexpr UINT IDR_BLF_VIEW_MENU = 295;
inline constexpr UINT IDR_BLF_CARD_MENU = 292;

// The view's messages.
// A reload that would need more cards than the grid holds.
// The information board's page for a blind transfer that is not allowed now.
inline constexpr UINT INFO_PAGE_NO_BLIND_TRANSFER = 497;

// One item of a lamp menu: a command, a separator (id 0, no items) or a sub-menu (id 0, items).
struct CLampMenuItem {
  UINT id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<CLampMenuItem> items;
};

class CLampMenu {
 public:
  // The "BLF" pop-up of menu 295 (withCardView) or 292.
  explicit CLampMenu(bool withCardView);
  const std::vector<CLampMenuItem>& Items() const { return m_items; }
  // Null for an id that is not in the menu.
  const CLampMenuItem* Find(UINT id) const;
  void Grey(std::initializer_list<UINT> ids);
  void Check(UINT id, bool checked);
  bool IsEnabled(UINT id) const;
  bool IsChecked(UINT id) const;

 private:
  CLampMenuItem* FindItem(std::vector<CLampMenuItem>& items, UINT id);
  std::vector<CLampMenuItem> m_items;
};

// What the lamp commands ask of the engine.
class ILampActions {
 public:
  virtual ~ILampActions() = default;
  virtual BOOL CanMakeCall(int line) = 0;
  virtual BOOL CanPickUp(int line) = 0;
  virtual BOOL CanBlindTransfer() = 0;
  virtual BOOL CanCompleteTransfer() = 0;
  // The operator's line has no call but idle, offered and held ones.
  virtual BOOL IsOperatorLineFree() = 0;
  virtual LONG MakeCall(int line, const std::string& number, BOOL useNumber) = 0;
  virtual LONG PickUp(int line) = 0;
  virtual LONG SetupTransfer(int line, const std::string& target) = 0;
  virtual LONG CompleteTransfer(int mode) = 0;
  virtual LONG BlindTransfer(int line, const std::string& target, int callIndex) = 0;
  virtual LONG Park(const std::string& target, int line) = 0;
  virtual LONG Forward(int mode, int line) = 0;
  virtual LONG DeallocateCalls(int line) = 0;
  virtual void RefreshCallStates(int line) = 0;
};

// The engine's TAPI session as the lamp commands' engine.
class CTapiLampActions : public ILampActions {
 public:
  explicit CTapiLampActions(CTAPILine& tapi) : m_tapi(tapi) {}
  BOOL CanMakeCall(int line) override;
  BOOL CanPickUp(int line) override;
  BOOL CanBlindTransfer() override;
  BOOL CanCompleteTransfer() override;
  BOOL IsOperatorLineFree() override;
  LONG MakeCall(int line, const std::string& number, BOOL useNumber) override;
  LONG PickUp(int line) override;
  LONG SetupTransfer(int line, const std::string& target) override;
  LONG CompleteTransfer(int mode) override;
  LONG BlindTransfer(int line, const std::string& target, int callIndex) override;
  LONG Park(const std::string& target, int line) override;
  LONG Forward(int mode, int line) override;
  LONG DeallocateCalls(int line) override;
  void RefreshCallStates(int line) override;

 private:
  CTAPILine& m_tapi;
};

// No engine: nothing is possible and nothing is sent.
class CNoLampActions : public ILampActions {
 public:
  BOOL CanMakeCall(int) override { return FALSE; }
  BOOL CanPickUp(int) override { return FALSE; }
  BOOL CanBlindTransfer() override { return FALSE; }
  BOOL CanCompleteTransfer() override { return FALSE; }
  BOOL IsOperatorLineFree() override { return FALSE; }
  LONG MakeCall(int, const std::string&, BOOL) override { return -1; }
  LONG PickUp(int) override { return -1; }
  LONG SetupTransfer(int, const std::string&) override { return -1; }
  LONG CompleteTransfer(int) override { return -1; }
  LONG BlindTransfer(int, const std::string&, int) override { return -1; }
  LONG Park(const std::string&, int) override { return -1; }
  LONG Forward(int, int) override { return -1; }
  LONG DeallocateCalls(int) override { return -1; }
  void RefreshCallStates(int) override {}
};

// The lamp a command acts on: a line (its index) or a speed dial (its number).
struct CLampTarget {
  BYTE kind = 2;  // BLF_LAMP_LINE, BLF_LAMP_SPEED, or 2 for none
  int line = -1;
  std::string tel;
  bool IsLine() const { return kind == 0; }
  bool IsSpeedDial() const { return kind == 1; }
};

// What the view's state gives the greying rules.
struct CLampMenuState {
  int viewMode = 2;
  std::string group;  // the last selected group
  int lampCount = 0;
  DWORD blfType = 0;
  DWORD sortOn = 0;
};

// The view's menu (295): list presentations with their target (none when no row is selected),
// or the card view's background.
CLampMenu BuildViewMenu(const CLampMenuState& state, const CLampTarget& target,
                        ILampActions& actions);
// A card's menu (292) for the card's lamp.
CLampMenu BuildCardMenu(const CLampMenuState& state, const CLampTarget& target,
                        ILampActions& actions);

// A double click's action, the first that applies.
enum class LampDefault { Dial, PickUp, Transfer, SetupTransfer, CompleteTransfer, None };
LampDefault ChooseDefaultAction(const CLampTarget& target, ILampActions& actions);

// A call dropped on a lamp: what becomes of it. source is the drag's view id.
enum class LampDrop { SetupTransfer, Park, ParkRefused, BlindTransfer, NoBlindTransfer };
LampDrop DecideLampDrop(const CLampTarget& target, int source, bool ctrl, bool alt,
                        ILampActions& actions);
// Runs the drop's request; a refused drop asks nothing.
void RunLampDrop(LampDrop drop, const CLampTarget& target, int callIndex, ILampActions& actions);

// Shows the menu at the point (global coordinates) over owner: the command chosen, 0 for none.
UINT TrackLampMenu(const CLampMenu& menu, const QPoint& screenPoint, QWidget* owner);
// Replaces showing menus for the whole process: the handler picks the command (0 for none).
void SetLampMenuHandler(std::function<UINT(const CLampMenu&)> handler);
