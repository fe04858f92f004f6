#pragma once
// The pane of the calls offered to the operator and not yet answered: a title strip over the
// call list, one row per call with how long it has waited. The engine adds and removes the
// rows; the view keeps them counting and clears rows the engine no longer has.
#include <QPointer>
#include <string>

#include "console/views.h"
#include "windows/calllist/call_list_ctrl.h"
#include "windows/calllist/incoming_columns.h"
#include "windows/frame/console_pane.h"

inline constexpr UINT IDC_INCOMING_LIST = 1001;
inline constexpr UINT IDT_INCOMING = 106;
inline constexpr UINT INCOMING_TIMER_MS = 1000;
// Every sixth tick the rows are checked against the engine's offering calls.
inline constexpr int INCOMING_SYNC_TICKS = 5;
inline constexpr const char* OPTION_NOT_APPLIED_TEXT = "변경된 Option 값이 반영되지 않았습니다.";

class CIncomingBody;
struct CALLENTRY;

class CViewIncoming : public CConsolePane, public IIncomingView, public CFocusKeysTarget {
 public:
  CViewIncoming();
  ~CViewIncoming() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetListItem(int nIndex) override;
  // The engine's placement: a call offered to the operator is listed here, never selected.
  void SetListItem(int nIndex, BOOL) override { SetListItem(nIndex); }
  void DeleteItem(int nIndex) override;
  int GetSelectedCallIndex(BOOL bFirstRow) override;

  CCallListCtrl& GetList() { return m_wndList; }
  const CIncomingColumns& GetColumns() const { return m_columns; }
  int GetDurationIndex() const { return m_nDurationIndex; }
  bool IsTimerRunning() const { return m_bTimerRunning; }
  bool HasFocusFrame() const { return m_bFocusFrame; }

  // Command 32824: rows whose calls the exchange no longer offers go.
  void OnClearGarbageCalls();
  void OnOptionChange();
  void OnF2();
  void OnSetFocus() override;
  void OnUserKillFocus();
  void OnDblClkList();
  // Keys typed in the view go to the main frame; true when the key was taken.
  bool PreTranslateKey(int qtKey, const std::string& text, UINT control = 0) override;
  // The colours the title strip is painted with.
  QColor TitleColour(ConsoleColour colour);
  // The widths are saved once, when the window or its widget goes, whichever is first.
  void SaveWidthsOnClose();

 protected:
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  // The stored width, or the one that fits the column's header and content.
  int ColumnWidth(IncomingColumn column) const;
  void InsertColumns();
  void SaveWidths();
  void SyncIncomingView();
  void StartTimer();
  void StopTimer();
  CALLENTRY* CallEntry(int nIndex);
  ICallViewDocument* CallDocument();
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

  CCallListCtrl m_wndList;
  CIncomingColumns m_columns;
  int m_nTick = 0;
  int m_nDurationIndex = -1;
  bool m_bTimerRunning = false;
  bool m_bFocusFrame = false;
  bool m_bWidthsSaved = false;
  QPointer<CIncomingBody> m_pBody;
};
