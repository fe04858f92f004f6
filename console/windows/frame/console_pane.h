#pragma once
// The panes of the main frame as the frame and the engine see them. Each pane is a view with
// its identity in messages (its form-template id) and, for most, a title strip. The views of
// later families derive from CConsolePane; until they come, the frame shows it as it is.
#include <string>

#include "console/views.h"
#include "ui/app.h"

// What a pane shows in its title strip: the function key on the left and the title centred
// (string ids, 0 for none). A pane without a title has no strip.
struct CPaneTitle {
  UINT keyId = 0;
  UINT titleId = 0;
};

class CConsolePane : public CView, public IConsoleView {
 public:
  explicit CConsolePane(ConsoleView kind);

  // The identity the pane is known by in messages (130 to 167, 0 for the info board).
  UINT GetViewId() const;
  static UINT ViewIdOf(ConsoleView kind);
  static CPaneTitle TitleOf(ConsoleView kind);

  // Gives the pane its window and widget: a title strip above an empty body.
  virtual BOOL Create();

  BOOL HasWindow() const override { return GetSafeHwnd() != nullptr; }
  BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return CWnd::PostMessage(message, wParam, lParam);
  }
  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return CWnd::SendMessage(message, wParam, lParam);
  }
  ConsoleView Kind() const override { return m_kind; }
  // The engine's side of the view's document (CView::GetDocument gives the framework's).
  IConsoleDocument* GetDocument() override;

 private:
  ConsoleView m_kind;
};

// The buttons view as the frame's call-state fan-out needs it.
class IButtonsPane {
 public:
  virtual ~IButtonsPane() = default;
  // The line index of the lamp that filled the destination, -1 for none.
  virtual int GetSelectedLamp() const = 0;
  virtual void RefreshDestinationIcon() = 0;
};

// The active view's caller panel as the fan-out needs it.
class IActivePane {
 public:
  virtual ~IActivePane() = default;
  // The line index of forward row 0 to 2, -1 when the row has no line.
  virtual int GetForwardRowLine(int row) const = 0;
  // flag 1, 2 or 4: the row whose lamp icon to refresh.
  virtual void UpdateForwardLamp(int flag) = 0;
};
