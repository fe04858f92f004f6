#pragma once
// The windows as the engine reaches them: the main frame, its views and the document behind
// them. Console's windows implement these; tests put recording stand-ins in their place. The
// engine finds the frame through the application (SetMainFrame), as it would through its main
// window, and everything else from there.
#include "win/types.h"

class CTAPILine;

// A window that takes the engine's messages (console/messages.h).
class IConsoleWindow {
 public:
  virtual ~IConsoleWindow() = default;
  // FALSE while the object has no window of its own yet.
  virtual BOOL HasWindow() const = 0;
  // Queued for the window's thread.
  virtual BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Handled before the call returns.
  virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The document's side the engine needs: its TAPI session.
class IConsoleDocument {
 public:
  virtual ~IConsoleDocument() = default;
  virtual CTAPILine* GetTapiLine() = 0;
};

// The views of the main frame, by their classes.
enum class ConsoleView { Incoming, Active, Held, BLF, Groups, Queue, Find, Buttons, InfoBoard };

class IConsoleView : public IConsoleWindow {
 public:
  virtual ConsoleView Kind() const = 0;
  // Null when the view belongs to no document.
  virtual IConsoleDocument* GetDocument() = 0;
};

class IConsoleFrame : public IConsoleWindow {
 public:
  // Null while no view is active.
  virtual IConsoleView* GetActiveView() = 0;
  // The first of the frame's views of that kind; null when there is none.
  virtual IConsoleView* FindView(ConsoleView kind) = 0;
};

// The application's main frame, null while there is none. Set and read on the GUI thread.
void SetMainFrame(IConsoleFrame* frame);
IConsoleFrame* GetMainFrame();
