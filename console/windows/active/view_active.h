#pragma once
// The pane of the operator's current calls: the connected call, calls being dialled or ringing
// back, conference legs. Below the list, a caller panel for the call at the top: the caller's
// contact, the last three parties the call went to with their lamps and a transfer button each,
// and a note that stays with the call when it leaves.
#include <QPointer>
#include <array>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/option_names.h"
#include "console/string_ids.h"
#include "windows/active/call_pane.h"
#include "windows/active/caller_panel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

inline constexpr UINT IDT_ACTIVE = 107;

// The columns in list order.
enum ActiveColumn { ACTIVE_CID, ACTIVE_DID, ACTIVE_STATE, ACTIVE_DURATION, ACTIVE_DETAIL };

struct CActiveMenuItem {
  UINT id;
  const char* text;
  bool enabled;
};

class CViewActive : public CCallPane, public IActivePane {
 protected:
  // The window's WM_COMMAND handler stays beside the menu's OnCommand(UINT).
  using CCallPane::OnCommand;

 public:
  CViewActive();
  ~CViewActive() override;

  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetListItem(int nIndex, BOOL bShowOnTop) override;
  void DeleteItem(int nIndex) override;

  // The caller panel.
  void ShowCallerInfo(CALLINFOPOS pos);
  void UpdateForwardLamp(int flag) override;
  int GetForwardRowLine(int row) const override;
  void OnForwardTransfer(int row);
  void OnSaveContact();
  bool IsPanelShown() const { return m_bContactInfo != 0; }
  CALLINFOPOS GetCallInfoPosition() const { return m_posCallInfo; }
  // The control of the form with that id; null when it has none.
  QWidget* Control(UINT id) const;
  std::string ControlText(UINT id) const;
  void SetControlText(UINT id, const std::string& text);
  UINT GetForwardLampIcon(int row) const { return m_nForwardIcon[static_cast<size_t>(row)]; }

  // The context menu's items with their greying, as it would pop up now.
  std::vector<CActiveMenuItem> ContextMenuItems();
  void OnCommand(UINT id);
  void OnF3();
  void OnOptionChange();

  void Layout() override;
  bool PreTranslateKey(int qtKey, const std::string& text, UINT control) override;
  bool DropsInputMethod(const std::u16string& preedit, const std::u16string& commit) override;
  void OnDrop(const QDropEvent& event) override;
  bool ActsOnDrop(const CDragItem& item) override;
  void OnContextMenu(QPoint at) override;
  void OnTimerTick() override;

 protected:
  BOOL CreateControls(CCallPaneBody& body) override;
  void OnColumnsRead() override;

 private:
  void SyncActiveView();
  void ClearDestination();
  void SwitchBLFGroup(const CALLENTRY& call);
  void SetForwardLamp(int row, UINT icon);
  void ShowPanelControls(bool shown);
  bool IsPanelEdit(UINT control) const;

  std::array<int, 3> m_nForwardLine = {-1, -1, -1};
  std::array<UINT, 3> m_nForwardIcon = {IDI_FORWARD_NO_LINE, IDI_FORWARD_NO_LINE,
                                        IDI_FORWARD_NO_LINE};
  DWORD m_bContactInfo = 1;
  CALLINFOPOS m_posCallInfo = nullptr;
  std::vector<std::pair<UINT, QPointer<QWidget>>> m_controls;
  CImeRepeatFilter m_ime;
};
