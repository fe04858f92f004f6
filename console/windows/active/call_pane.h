#pragma once
// What the active and held views share: a title strip with the focus frame over a call list
// whose columns come from the view's registry key, the one-second timer that runs while the
// list has rows with its sixth-tick resynchronisation, the garbage-call clearing, the focus
// states and the drop target. Each view adds its own rows, keys and controls.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "console/call_control.h"
#include "console/views.h"
#include "windows/active/call_columns.h"
#include "windows/active/call_pane_document.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/call_list_ctrl.h"
#include "windows/calllist/drop_mark.h"
#include "windows/frame/console_pane.h"

class CCallPane;
class QDropEvent;
struct CALLENTRY;
class CTAPILine;

inline constexpr int CALL_PANE_LIST_TOP = 27;
inline constexpr UINT CALL_PANE_TIMER_MS = 1000;
// Every sixth tick the rows are checked against the engine's calls.
inline constexpr int CALL_PANE_SYNC_TICKS = 5;

// The pane's widget: the title strip and focus frame; the view places its controls.
class CCallPaneBody : public CPaneBody {
 public:
  explicit CCallPaneBody(CCallPane& pane);
  ~CCallPaneBody() override;
  void Watch(QWidget* child);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CCallPane& m_pane;
};

class CCallPane : public CConsolePane, public ICallListView, public CFocusKeysTarget {
 public:
  // durationColumn: the Duration column among the columns.
  CCallPane(ConsoleView kind, CCallColumns columns, int durationColumn, UINT timerId,
            const char* name);
  ~CCallPane() override;

  BOOL Create() override;
  int GetSelectedCallIndex(BOOL bFirstRow) override;

  CCallListCtrl& GetList() { return m_wndList; }
  const CCallColumns& GetColumns() const { return m_columns; }
  int GetDurationIndex() const { return m_nDurationIndex; }
  bool IsTimerRunning() const { return m_bTimerRunning; }
  bool HasFocusFrame() const { return m_bFocusFrame; }
  QWidget* GetBody() const { return m_pBody; }
  UINT GetTimerId() const { return m_nTimerId; }

  void OnSetFocus() override;
  // F3 / F4: the list takes the focus and, with rows, row 0 is selected and focused.
  void FocusList();
  void OnUserKillFocus();
  // Rows whose calls the exchange no longer lists go (the Refresh command).
  void OnClearGarbageCalls();
  QColor TitleColour(ConsoleColour colour);
  // The widths are saved once, when the window or its widget goes, whichever is first.
  void SaveWidthsOnClose();

  // The body's events.
  virtual void Layout() = 0;
  // True when the key was taken; control is the id of the control that has the focus.
  bool PreTranslateKey(int qtKey, const std::string& text, UINT control) override = 0;
  // True for an input-method event to drop before the control sees it.
  virtual bool DropsInputMethod(const std::u16string&, const std::u16string&) { return false; }
  virtual void OnDrop(const QDropEvent&) {}
  // While a call is dragged over the pane: framed when dropping it here would act on it.
  void MarkDrop(const std::optional<CDragItem>& item);
  void ClearDropMark();
  // Null until a drag first came over the pane.
  const CDropMark* GetDropMark() const { return m_pDropMark; }
  virtual void OnContextMenu(QPoint) {}
  virtual void OnTimerTick() = 0;

 protected:
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  // Whether a dropped call would be acted on (not only taken).
  virtual bool ActsOnDrop(const CDragItem&) { return false; }
  // The view's controls, made once the list is.
  virtual BOOL CreateControls(CCallPaneBody&) { return TRUE; }
  // After the columns were read: the flags that share their key.
  virtual void OnColumnsRead() {}

  void InitialUpdate();
  void InsertColumns();
  void SaveWidths();
  // Saves the widths, reads the flags again and inserts or deletes the columns that changed.
  void ApplyColumnChanges();
  void StartTimer();
  void StopTimer();
  // The call's row, inserted at insertAt with its key column or found and refreshed there, with
  // the DID column when shown; -1 when it cannot be inserted. *column is the next column.
  int PutRow(int nIndex, const CALLENTRY& call, int insertAt, bool* isNew, int* column);
  // The row's item data, its height, and the timer when the list had no rows before.
  void FinishRow(int row, int nIndex, int countBefore);
  // The timer stops with the last row; what logs it.
  void StopTimerWhenEmpty(const char* function);
  // Counts a tick; true on every sixth, with rows present.
  bool CountTick();
  // Deletes every row, logging each with format (one %d), then stops the timer.
  void DeleteAllRows(const char* format);
  void SetDurations(bool (*counts)(DWORD state));
  CALLENTRY* CallEntry(int nIndex);
  CTAPILine* TapiLine();
  ICallViewDocument* CallDocument();
  ICallPaneDocument* PaneDocument();
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);
  // Each character to the main window as WMUSER_CHAR; "-" is logged as the return key.
  void PostCharacters(const QString& typed);
  std::string Label(const char* what) const;

  CCallListCtrl m_wndList;
  CCallColumns m_columns;
  int m_nTick = 0;
  int m_nDurationIndex = -1;
  QPointer<CCallPaneBody> m_pBody;

 private:
  int m_nDurationColumn;
  UINT m_nTimerId;
  const char* m_name;
  bool m_bTimerRunning = false;
  bool m_bFocusFrame = false;
  bool m_bWidthsSaved = false;
  std::unique_ptr<ICallPaneDocument> m_pAdapter;
  QPointer<CDropMark> m_pDropMark;
};
