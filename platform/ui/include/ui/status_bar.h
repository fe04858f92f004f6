#pragma once
// A frame's status bar: panes named by ids along the bottom of the frame. The first pane takes
// the width left over; the others keep the width of their first text.
#include <string>
#include <vector>

#include "ui/app.h"

class QLabel;
class QRect;

inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;  // also the Status Bar command of the View menu

class CStatusBar : public CWnd {
 public:
  ~CStatusBar() override;

  // Along the bottom of the frame, which must have its window; visible.
  BOOL Create(CFrameWnd* parent, UINT id = AFX_IDW_STATUS_BAR);
  // One pane per id, in order; each pane's text starts as the string of its id (empty for 0 or
  // an id without a string).
  BOOL SetIndicators(const UINT* ids, int count);

  UINT GetDlgCtrlID() const { return m_nID; }
  int GetCount() const { return static_cast<int>(m_ids.size()); }
  // The pane of the id; -1 when the bar has none.
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  BOOL SetPaneText(int index, const std::string& text);
  std::string GetPaneText(int index) const;
  // The pane's rectangle in the bar's client co-ordinates; empty for no such pane.
  QRect GetItemRect(int index) const;

 private:
  CFrameWnd* m_pFrame = nullptr;
  UINT m_nID = 0;
  std::vector<UINT> m_ids;
  std::vector<QPointer<QLabel>> m_panes;
};
