/*
 * Builds the lamp menus as plain data, shows them, and turns clicks and drops on a lamp into
 * engine requests. A builder starts from a fully enabled menu, greys items by view, group and
 * target, then sets the check marks; TrackLampMenu turns the result into a popup and returns the
 * chosen id. ChooseDefaultAction and DecideLampDrop only pick an outcome, and RunLampDrop carries
 * out a drop. The rules reach the engine through ILampActions, which CTapiLampActions forwards to
 * the TAPI session.
 */
#include "windows/blf/lamp_commands.h"

#include <QAction>
#include <QMenu>

#include "console/line_lists.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"

namespace {

CLampMenuItem Command(UINT id, const char* text) { return {id, text, true, false, {}}; }
// A default item has id 0 and no sub-items, which is how AddItems recognises a separator.
CLampMenuItem Separator() { return {}; }
// Shares id 0 with separators, so the list must not be empty or AddItems would draw a separator
// instead.
CLampMenuItem SubMenu(const char* text, std::vector<CLampMenuItem> items) {
  return {0, text, true, false, std::move(items)};
}

// The greying every target gets: none selected, a speed dial, or a line.
void GreyForTarget(CLampMenu& menu, const CLampTarget& target, ILampActions& actions) {
  // A speed dial has no line of its own, so the engine is asked with line -1.
  if (target.IsSpeedDial()) {
    menu.Grey({ID_BLF_PICKUP, ID_BLF_DND, ID_BLF_FORWARD, ID_BLF_DEALLOCATE});
    if (!actions.CanMakeCall(-1)) menu.Grey({ID_BLF_DIAL});
  } else if (target.IsLine()) {
    if (!actions.CanMakeCall(target.line)) menu.Grey({ID_BLF_DIAL});
    if (!actions.CanPickUp(target.line)) menu.Grey({ID_BLF_PICKUP});
  } else {
    // With no lamp there is no line to ask about, so this branch returns before the engine is
    // consulted.
    menu.Grey({ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_EDIT, ID_BLF_DELETE, ID_BLF_DEALLOCATE});
    return;
  }
  // One item serves both starting and completing a transfer, so it is greyed only when the engine
  // refuses both.
  if (!actions.CanBlindTransfer() && !actions.CanCompleteTransfer()) menu.Grey({ID_BLF_XFER});
}

bool IsListOrCards(int mode) { return mode == 2 || mode == 3; }

// Holds the process-wide handler in a function static, returned by reference so that
// SetLampMenuHandler can replace it. An empty handler means real popups.
std::function<UINT(const CLampMenu&)>& MenuHandler() {
  static std::function<UINT(const CLampMenu&)> handler;
  return handler;
}

// Recurses into sub-menus, so nesting may be of any depth. Only commands carry an id in their
// action data, which TrackLampMenu reads back.
void AddItems(QMenu& menu, const std::vector<CLampMenuItem>& items) {
  for (const CLampMenuItem& item : items) {
    if (item.id == 0 && item.items.empty()) {
      menu.addSeparator();
    } else if (item.id == 0) {
      AddItems(*menu.addMenu(QString::fromStdString(item.text)), item.items);
    } else {
      QAction* action = menu.addAction(QString::fromStdString(item.text));
      action->setData(item.id);
      action->setEnabled(item.enabled);
      // Must come before setChecked, because Qt ignores a check on an action that is not
      // checkable. Unchecked items stay plain entries.
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
    }
  }
}

}  // namespace

// The list order is the display order. Every item starts enabled and unchecked, so the builders
// only need to take away or mark.
CLampMenu::CLampMenu(bool withCardView) {
  std::vector<CLampMenuItem> view;
  if (withCardView) view.push_back(Command(ID_BLF_CARD_VIEW, "Card View"));
  view.push_back(Command(ID_BLF_LIST_VIEW, "List View"));
  view.push_back(Command(ID_BLF_NUMBER_ONLY, "Number Only"));
  m_items = {Command(ID_BLF_DIAL, "Dial"),
             Command(ID_BLF_PICKUP, "Pick Up"),
             Command(ID_BLF_XFER, "Transfer/Complete Transfer"),
             Separator(),
             Command(ID_BLF_DND, "DND"),
             Command(ID_BLF_FORWARD, "All Call Forward"),
             Separator(),
             Command(ID_BLF_NEW_DEVICE, "New Device"),
             Command(ID_BLF_NEW_SPEED_DIAL, "New Speed Dial"),
             Command(ID_BLF_EDIT, "Edit Lamp"),
             Command(ID_BLF_DELETE, "Delete Lamp"),
             Separator(),
             SubMenu("View", std::move(view)),
             SubMenu("Arrange Lamps By", {Command(ID_BLF_ARRANGE_NUMBER, "Number"),
                                          Command(ID_BLF_ARRANGE_NAME, "Name")}),
             Command(ID_BLF_REFRESH, "Refresh"),
             Command(ID_BLF_DEALLOCATE, "Deallocate All Calls...")};
}

// Searches depth first, so items inside View and Arrange Lamps By are found by id too. Id 0 never
// matches, since separators and sub-menus share it. The pointer is into the menu's own vectors and
// lasts only while they are unchanged.
CLampMenuItem* CLampMenu::FindItem(std::vector<CLampMenuItem>& items, UINT id) {
  for (CLampMenuItem& item : items) {
    if (item.id == id && id != 0) return &item;
    if (CLampMenuItem* inner = FindItem(item.items, id)) return inner;
  }
  return nullptr;
}

const CLampMenuItem* CLampMenu::Find(UINT id) const {
  // The casts let the const lookup share FindItem; nothing is written, and the result goes out as
  // const.
  return const_cast<CLampMenu*>(this)->FindItem(const_cast<CLampMenu*>(this)->m_items, id);
}

// Only ever disables, so overlapping calls add up and their order does not matter. Ids missing
// from this menu are skipped, which lets both menus share GreyForTarget.
void CLampMenu::Grey(std::initializer_list<UINT> ids) {
  for (UINT id : ids)
    if (CLampMenuItem* item = FindItem(m_items, id)) item->enabled = false;
}

void CLampMenu::Check(UINT id, bool checked) {
  if (CLampMenuItem* item = FindItem(m_items, id)) item->checked = checked;
}

bool CLampMenu::IsEnabled(UINT id) const {
  const CLampMenuItem* item = Find(id);
  return item && item->enabled;
}

bool CLampMenu::IsChecked(UINT id) const {
  const CLampMenuItem* item = Find(id);
  return item && item->checked;
}

CLampMenu BuildViewMenu(const CLampMenuState& state, const CLampTarget& target,
                        ILampActions& actions) {
  CLampMenu menu(true);
  const bool builtIn = state.group.starts_with('*');
  // The first matching branch wins. A '*' group in mode 1 falls through to the mode 1 branch,
  // while a '^' group in mode 1 stops at the '^' branch and keeps Card View and Deallocate from
  // being greyed here.
  if (state.viewMode == 0 || (IsListOrCards(state.viewMode) && builtIn)) {
    menu.Grey({ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_DELETE});
  } else if (state.group.starts_with('^')) {
    menu.Grey({ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL});
  } else if (state.viewMode == 1) {
    menu.Grey({ID_BLF_CARD_VIEW, ID_BLF_NEW_DEVICE, ID_BLF_DEALLOCATE});
  }
  // Applies in every mode: 100 lamps still leave Card View as it was, 101 grey it.
  if (state.lampCount > 100) menu.Grey({ID_BLF_CARD_VIEW});
  // Mode 3 greys the commands that act on a lamp whatever the target is, so neither the target nor
  // the engine is consulted.
  if (state.viewMode == 3) {
    menu.Grey({ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_EDIT, ID_BLF_DELETE, ID_BLF_DND,
               ID_BLF_FORWARD, ID_BLF_DEALLOCATE});
  } else {
    GreyForTarget(menu, target, actions);
  }
  // At most one of the three is checked; a blfType above 2 checks none.
  menu.Check(ID_BLF_CARD_VIEW, state.blfType == 0);
  menu.Check(ID_BLF_LIST_VIEW, state.blfType == 1);
  menu.Check(ID_BLF_NUMBER_ONLY, state.blfType == 2);
  menu.Check(ID_BLF_ARRANGE_NUMBER, state.sortOn == 0);
  menu.Check(ID_BLF_ARRANGE_NAME, state.sortOn == 1);
  return menu;
}

CLampMenu BuildCardMenu(const CLampMenuState& state, const CLampTarget& target,
                        ILampActions& actions) {
  CLampMenu menu(false);
  if (state.group.starts_with('*'))
    menu.Grey({ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_DELETE});
  else if (state.group.starts_with('^'))
    menu.Grey({ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL});
  GreyForTarget(menu, target, actions);
  menu.Check(ID_BLF_ARRANGE_NUMBER, state.sortOn == 0);
  menu.Check(ID_BLF_ARRANGE_NAME, state.sortOn == 1);
  return menu;
}

// The order of the tests is the priority. A speed dial that cannot be dialled yields Transfer
// without asking whether a transfer is possible, so it never yields None. A line that can be both
// dialled and picked up is dialled.
LampDefault ChooseDefaultAction(const CLampTarget& target, ILampActions& actions) {
  if (target.IsSpeedDial())
    return actions.CanMakeCall(-1) ? LampDefault::Dial : LampDefault::Transfer;
  if (!target.IsLine()) return LampDefault::None;
  if (actions.CanMakeCall(target.line)) return LampDefault::Dial;
  if (actions.CanPickUp(target.line)) return LampDefault::PickUp;
  if (actions.CanBlindTransfer()) return LampDefault::SetupTransfer;
  if (actions.CanCompleteTransfer()) return LampDefault::CompleteTransfer;
  return LampDefault::None;
}

LampDrop DecideLampDrop(const CLampTarget& target, int source, bool ctrl, bool alt,
                        ILampActions& actions) {
  // The keys count only for a call dragged from the active view, and Ctrl wins when Alt is held as
  // well. Such a drag never asks whether the operator's line is free.
  if (source == static_cast<int>(IDD_ACTIVE)) {
    if (ctrl) return LampDrop::SetupTransfer;
    if (alt) return target.IsSpeedDial() ? LampDrop::ParkRefused : LampDrop::Park;
    return LampDrop::BlindTransfer;
  }
  if ((source == static_cast<int>(IDD_INCOMING) || source == static_cast<int>(IDD_HELD)) &&
      !actions.IsOperatorLineFree())
    return LampDrop::NoBlindTransfer;
  return LampDrop::BlindTransfer;
}

// The requests' results are dropped. callIndex matters only to a blind transfer.
void RunLampDrop(LampDrop drop, const CLampTarget& target, int callIndex, ILampActions& actions) {
  switch (drop) {
    case LampDrop::SetupTransfer: actions.SetupTransfer(target.line, target.tel); break;
    // A line lamp's park is a transfer to the line: the number is empty.
    case LampDrop::Park: actions.Park(std::string(), target.line); break;
    case LampDrop::ParkRefused: TraceLog("[CViewBLF::OnDrop] unable to park on speed dial"); break;
    case LampDrop::BlindTransfer: actions.BlindTransfer(target.line, target.tel, callIndex); break;
    case LampDrop::NoBlindTransfer: break;
  }
}

BOOL CTapiLampActions::CanMakeCall(int line) { return m_tapi.CanMakeCall(line); }
BOOL CTapiLampActions::CanPickUp(int line) { return m_tapi.CanPickUp(line); }
BOOL CTapiLampActions::CanBlindTransfer() { return m_tapi.CanBlindTransfer(); }
BOOL CTapiLampActions::CanCompleteTransfer() { return m_tapi.CanCompleteTransfer(); }

BOOL CTapiLampActions::IsOperatorLineFree() {
  const int line = m_tapi.GetOperatorLineIndex();
  // Must precede the indexing of m_pLines below. An invalid operator line counts as not free,
  // whereas a valid line without a call list counts as free.
  if (!m_tapi.IsValidLine(line)) return FALSE;
  const LINERECORD& record = m_tapi.m_pLines[static_cast<std::size_t>(line)];
  return !record.pCallList || record.pCallList->IsFree();
}

LONG CTapiLampActions::MakeCall(int line, const std::string& number, BOOL useNumber) {
  return m_tapi.MakeCall(line, number, useNumber);
}
LONG CTapiLampActions::PickUp(int line) { return m_tapi.PickUp(line); }
LONG CTapiLampActions::SetupTransfer(int line, const std::string& target) {
  return m_tapi.SetupTransfer(line, target);
}
LONG CTapiLampActions::CompleteTransfer(int mode) { return m_tapi.CompleteTransfer(mode); }
LONG CTapiLampActions::BlindTransfer(int line, const std::string& target, int callIndex) {
  return m_tapi.BlindTransfer(line, target, callIndex);
}
LONG CTapiLampActions::Park(const std::string& target, int line) {
  return m_tapi.Park(target, line);
}
LONG CTapiLampActions::Forward(int mode, int line) { return m_tapi.Forward(mode, line); }
LONG CTapiLampActions::DeallocateCalls(int line) {
  return m_tapi.ReqDevSpecificDeallocateCalls(2, '0', line);
}

void CTapiLampActions::RefreshCallStates(int line) {
  // Reading a line's calls again brings each state change through the call-state handling,
  // which repaints the lamps that changed.
  if (m_tapi.IsValidLine(line)) {
    m_tapi.GetAllNewCalls(line);
    return;
  }
  // Reached when the line is not valid: every line is read again, the end index excluded. A
  // negative first index is raised to 0.
  for (int each = std::max(m_tapi.GetFirstLineIndex(), 0); each < m_tapi.GetLineEnd(); ++each)
    m_tapi.GetAllNewCalls(each);
}

UINT TrackLampMenu(const CLampMenu& menu, const QPoint& screenPoint, QWidget* owner) {
  // An installed handler replaces the popup entirely, so no QMenu is created and its answer is
  // returned as the command.
  if (MenuHandler()) return MenuHandler()(menu);
  QMenu popup(owner);
  AddItems(popup, menu.Items());
  const QAction* chosen = popup.exec(screenPoint);
  // exec returns null when the popup is dismissed, which becomes 0, an id no command may use.
  return chosen ? chosen->data().toUInt() : 0;
}

void SetLampMenuHandler(std::function<UINT(const CLampMenu&)> handler) {
  MenuHandler() = std::move(handler);
}
