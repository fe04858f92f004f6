#pragma once
// The panes of the main frame as the frame and the engine see them. Each pane is a view with
// its identity in messages (its form-template id) and, for most, a title strip. The views of
// later families derive from CConsolePane; until they come, the frame shows it as it is.
#include <QWidget>
#include <string>

#include "console/views.h"
#include "ui/app.h"

class QEvent;
class QKeyEvent;

// What a pane shows in its title strip: the function key on the left and the title centred
// (string ids, 0 for none). A pane without a title has no strip.
struct CPaneTitle {
  UINT keyId = 0;
  UINT titleId = 0;
};

// Where a pane's widget sends the focus and the keys it gets: the panes with a list (incoming,
// active, held, BLF) and the BLF cards override the hooks; the forwarding is written once here.
class CFocusKeysTarget {
 public:
  virtual ~CFocusKeysTarget() = default;
  // The window, or a child it counts, took the focus.
  virtual void OnSetFocus() {}
  // True when the key was taken; control is the id of the control that has the focus (0 for
  // the window's own widget).
  virtual bool PreTranslateKey(int qtKey, const std::string& text, UINT control) { return false; }

  // The widget's own key press: true when taken.
  bool ForwardKeyPress(const QKeyEvent& event, UINT control = 0);
  // An event of a watched child: a focus-in (where focusCounts) reaches OnSetFocus, a key press
  // PreTranslateKey; true when the key was taken.
  bool ForwardChildEvent(const QEvent& event, bool focusCounts, UINT control = 0);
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

// A pane's widget: its focus and its key presses go to the pane; a key the pane does not take
// goes on to the widget.
class CPaneBody : public QWidget {
 public:
  explicit CPaneBody(CFocusKeysTarget& target) : m_target(target) {}

 protected:
  void focusInEvent(QFocusEvent*) override { m_target.OnSetFocus(); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CFocusKeysTarget& m_target;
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
