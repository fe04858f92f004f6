#pragma once
// The engine's requests to show something, answered with Console's widgets. Boxes and dialogs
// are owned by the application's main window, when there is one.
#include <memory>
#include <string>

#include "console/console_ui.h"
#include "ui/window.h"

class CDlgInitMsg;
class CDlgSendMessage;
class CReplyWaitGuard;

class CWidgetUi : public IConsoleUi {
 public:
  CWidgetUi();
  ~CWidgetUi() override;

  int MessageBox(UINT textId, UINT type) override;
  int MessageBox(const std::string& text, UINT type) override;
  INT_PTR ShowDialog(UINT dialogId) override;
  INT_PTR SelectExtension(const CTAPILine& tapi, BOOL bringToFront, int* chosenLine) override;
  INT_PTR NewGroup(CBLFGroups& groups) override;
  INT_PTR SaveContact(const std::vector<std::string>& tables, SAVECONTACTCHOICE* choice) override;
  INT_PTR StationPassword() override;
  INT_PTR Warning(UINT textId) override;
  INT_PTR LogIn() override;
  INT_PTR CallBackList(const std::vector<std::string>& numbers, NUMBERLISTCHOICE* choice) override;
  INT_PTR MessageWaiting(const std::vector<std::string>& numbers,
                         const std::function<BOOL()>& canMakeCall,
                         NUMBERLISTCHOICE* choice) override;
  INT_PTR ForwardNumber(std::string* number) override;
  INT_PTR RingPlan(DWORD* plan) override;
  INT_PTR Options(CCastrelDoc& document, OPTIONCHANGES* changes) override;
  BOOL ShowSendMessage() override;
  BOOL AddReceivedMessage(const std::string& text) override;
  void MessageBeep(UINT type) override;
  void SetStatusText(const std::string& text) override;
  std::string LoadString(UINT id) override;
  BOOL ProcessWindowEvents(DWORD timeoutMs) override;
  void BeginReplyWait() override;
  void EndReplyWait() override;
  // True from BeginReplyWait to EndReplyWait.
  bool IsInReplyWait() const { return m_pReplyWait != nullptr; }

  void ShowInitMessage() override;
  void SetInitMessageText(UINT textId) override;
  void CloseInitMessage() override;

 private:
  static HWND Owner();

  // Touched only on the thread that drives the progress window; its widget work runs on the
  // GUI thread, which deletes it after the close.
  CDlgInitMsg* m_pInitMsg = nullptr;
  // The show pumps events, so the close may come while it runs: it then waits for the show's
  // end. Read and written on the GUI thread only.
  struct InitMsgShow {
    bool showing = false;
    bool closeAsked = false;
  };
  std::shared_ptr<InitMsgShow> m_pInitShow;
  // The one Send Message dialog, made again once its window is gone. GUI thread.
  std::unique_ptr<CDlgSendMessage> m_pSendMessage;
  // The operator's input turned away while the engine waits. GUI thread.
  std::unique_ptr<CReplyWaitGuard> m_pReplyWait;
};
