#pragma once
// Stand-ins for Console's windows in engine tests: they answer in place of the user and keep,
// in order, what the engine showed, posted and sent. Used on the test's own thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/console_ui.h"
#include "console/tapi_line.h"
#include "console/views.h"

namespace console_test {

class RecordingUi : public IConsoleUi {
 public:
  int MessageBox(UINT textId, UINT type) override {
    m_shown.push_back("box " + std::to_string(textId));
    return m_boxAnswer;
  }
  int MessageBox(const std::string& text, UINT) override {
    m_shown.push_back("box " + text);
    return m_boxAnswer;
  }
  INT_PTR StationPassword() override {
    m_shown.push_back("passcode");
    if (m_passwordAnswer && m_onPassword) m_onPassword();
    return m_passwordAnswer ? IDOK : IDCANCEL;
  }
  INT_PTR Warning(UINT textId) override {
    m_shown.push_back("warning " + std::to_string(textId));
    return IDOK;
  }
  BOOL AddReceivedMessage(const std::string& text) override {
    m_received.push_back(text);
    return TRUE;
  }
  void MessageBeep(UINT) override { ++m_beeps; }
  void SetStatusText(const std::string& text) override { m_statusText = text; }
  INT_PTR ShowDialog(UINT dialogId) override {
    m_shown.push_back("dialog " + std::to_string(dialogId));
    return IDCANCEL;
  }
  // Answers with m_chooserAnswer; with IDOK it picks m_chooserLine.
  INT_PTR SelectExtension(const CTAPILine&, BOOL, int* chosenLine) override {
    m_shown.push_back("chooser");
    if (m_chooserAnswer == IDOK) *chosenLine = m_chooserLine;
    return m_chooserAnswer;
  }
  std::string LoadString(UINT id) override {
    auto it = m_strings.find(id);
    return it == m_strings.end() ? std::string() : it->second;
  }
  void ShowInitMessage() override {}
  void SetInitMessageText(UINT) override {}
  void CloseInitMessage() override {}
  // A turn of the windows runs m_onWindowTurn in place of the window system's events; without it
  // there are no windows here.
  BOOL ProcessWindowEvents(DWORD) override {
    if (!m_onWindowTurn) return FALSE;
    m_onWindowTurn();
    return TRUE;
  }
  void BeginReplyWait() override { ++m_replyWaitsBegun; }
  void EndReplyWait() override { ++m_replyWaitsEnded; }

  std::function<void()> m_onWindowTurn;
  int m_replyWaitsBegun = 0, m_replyWaitsEnded = 0;
  std::vector<std::string> m_shown;
  std::map<UINT, std::string> m_strings;
  INT_PTR m_chooserAnswer = IDCANCEL;
  int m_chooserLine = -1;
  int m_boxAnswer = IDOK;
  // The passcode prompt is confirmed when set; m_onPassword stores what the operator typed.
  bool m_passwordAnswer = false;
  std::function<void()> m_onPassword;
  std::vector<std::string> m_received;  // instant messages handed to the dialog
  int m_beeps = 0;
  std::string m_statusText;  // the status bar's message pane
};

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Message&) const = default;
};

// Keeps what was posted and sent to the window, in order.
template <class Window>
class RecordingWindow : public Window {
 public:
  BOOL HasWindow() const override { return m_bHasWindow; }
  BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    m_posted.push_back({message, wParam, lParam});
    return TRUE;
  }
  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    m_sent.push_back({message, wParam, lParam});
    return 0;
  }

  BOOL m_bHasWindow = TRUE;
  std::vector<Message> m_posted, m_sent;
};

class RecordingDocument : public IConsoleDocument {
 public:
  CTAPILine* GetTapiLine() override { return m_pTapi; }
  void InsertCallLog(const CALLENTRY& call) override {
    m_logged.push_back(call);
    m_loggedInWait.push_back(m_pTapi && m_pTapi->IsWaitingForReply());
  }
  BOOL IsBlockedNumber(const std::string& number) override { return number == m_strBlocked; }
  BOOL IsUrgentNumber(const std::string& number) override { return number == m_strUrgent; }
  int GetDiversionAction(const std::string&, std::string* target) override {
    *target = m_strDiversionTarget;
    return m_nDiversionKind;
  }

  CTAPILine* m_pTapi = nullptr;
  std::vector<CALLENTRY> m_logged;
  std::vector<bool> m_loggedInWait;  // per logged call: while a reply wait ran
  std::string m_strBlocked, m_strUrgent, m_strDiversionTarget;
  int m_nDiversionKind = 0;
};

class RecordingView : public RecordingWindow<IConsoleView> {
 public:
  RecordingView(ConsoleView kind, IConsoleDocument* document)
      : m_kind(kind), m_pDocument(document) {}
  ConsoleView Kind() const override { return m_kind; }
  IConsoleDocument* GetDocument() override { return m_pDocument; }
  void SetListItem(int callIndex, BOOL select) override {
    m_rows.push_back("set " + std::to_string(callIndex) + (select ? " selected" : ""));
  }
  void DeleteItem(int callIndex) override {
    m_rows.push_back("delete " + std::to_string(callIndex));
  }

  ConsoleView m_kind;
  IConsoleDocument* m_pDocument;
  std::vector<std::string> m_rows;  // what the call list was told, in order
};

class RecordingFrame : public RecordingWindow<IConsoleFrame> {
 public:
  IConsoleView* GetActiveView() override { return m_pActiveView; }
  IConsoleView* FindView(ConsoleView kind) override {
    for (IConsoleView* view : m_views)
      if (view->Kind() == kind) return view;
    return nullptr;
  }

  IConsoleView* m_pActiveView = nullptr;
  std::vector<IConsoleView*> m_views;
};

// A main frame whose active view belongs to a document; installed as the application's
// main frame while it lives.
struct ConsoleWindows {
  ConsoleWindows() : view(ConsoleView::Incoming, &document) {
    frame.m_pActiveView = &view;
    frame.m_views.push_back(&view);
    SetMainFrame(&frame);
  }
  ~ConsoleWindows() { SetMainFrame(nullptr); }
  ConsoleWindows(const ConsoleWindows&) = delete;
  ConsoleWindows& operator=(const ConsoleWindows&) = delete;

  RecordingUi ui;
  RecordingDocument document;
  RecordingView view;
  RecordingFrame frame;
};

}  // namespace console_test
