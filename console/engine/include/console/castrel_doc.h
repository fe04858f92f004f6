#pragma once
// Console's document, its engine side: the start (start-up thread, TAPI and the lines, then the
// four databases), the stop, the title, the call log and the view finders. The windows read its
// flags to learn what stands after the start.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "console/blf_devices.h"
#include "console/blf_groups.h"
#include "console/call_info.h"
#include "console/caller_patterns.h"
#include "console/console_ui.h"
#include "console/db_session.h"
#include "console/dev_specific.h"
#include "console/diversion_history.h"
#include "console/doc_commands.h"
#include "console/init_msg.h"
#include "console/option_changes.h"
#include "console/speed_dials.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "console/views.h"
#include "win/sync.h"
#include "win/thread.h"

inline constexpr const char* REJOIN_PROGRAM = "rejoin";

// The colours the windows draw with (red in the low byte, then green, then blue).
struct CONSOLECOLOURS {
  DWORD crTitleBk, crTitleText, crTitleFs, crDNDBk, crForwardAllBk, crOfferingBk, crOnHoldBk,
      crBusyBk, crBusyExtBk, crExtInBk, crExtOutBk;
};
// Set by the document's start once the databases stand; all 0 before.
extern CONSOLECOLOURS g_Colours;
extern DWORD g_crBkBrush;  // 0 while there is no background brush

class CCastrelDoc : public IConsoleDocument, public ICallViewDocument, public IBLFViews {
 public:
  explicit CCastrelDoc(IConsoleUi& ui);
  ~CCastrelDoc() override;
  CCastrelDoc(const CCastrelDoc&) = delete;
  CCastrelDoc& operator=(const CCastrelDoc&) = delete;

  // The title: the operator's extension, or the text saying it could not be opened.
  BOOL OnNewDocument();
  const std::string& GetTitle() const { return m_strTitle; }
  void OnLogIn();
  void OnLogOut() { m_bLoggedIn = 0; }
  BOOL CanLogIn() const { return !m_bLoggedIn; }
  BOOL CanLogOut() const { return m_bLoggedIn; }
  BOOL IsValidLineIndex(int index) const { return m_tapi.IsValidLine(index); }
  // Ends the start-up window's thread: asks it to close and waits for it, bounded.
  void StopInitMsgThread();
  // Called once, after the views' first updates: from then on call states are handled, the
  // diversion history runs and the main window comes to the front.
  void StartCallProcessing();
  // Calls in state ONHOLD on the operator's line.
  int GetHeldCallCount();
  // Calls on the operator's line neither offered nor held.
  int GetNonActiveCallCount();

  // The document's commands and the Call menu's rules (doc_commands*.cpp). OnCommand: FALSE
  // when id is not the document's; OnUpdateCommand: FALSE when the document has no rule for it.
  BOOL OnCommand(UINT id);
  BOOL OnUpdateCommand(UINT id, COMMANDSTATE* state);
  void OnOptions();
  // What the document does after the option dialog's OK: only the pages that changed.
  void ApplyOptionChanges(const OPTIONCHANGES& changes);
  void OnSendMessage();
  void OnMessageEnable();
  void OnPhoneLines();
  // One of the four Deallocate commands.
  void OnDeallocateCalls(UINT id);
  void OnMyVoiceMail();
  void OnLeaveVoiceMessage();
  // A double-click on the status bar's pane of that id; other ids do nothing.
  void OnDblClkStatusPane(UINT paneId);
  void OnDblClkMSG();
  void OnDblClkCBK();
  void OnDblClkDND();
  void OnDblClkAVAIL();
  void OnDblClkCRL();
  // Instant messages: the request's result; a received one goes to the Send Message dialog and
  // the info board while messages are enabled, and is dropped otherwise.
  LRESULT SendInstantMessage(WORD station, const std::string& text);
  void SetMessageEnabled(DWORD value) { m_bMessageEnabled = value; }
  DWORD IsMessageEnabled() const { return m_bMessageEnabled; }
  // The lamp icon of a line: by *lineIndex, or by tel when it is null or negative (then set to
  // the line found, -1 for none).
  int GetLineStateBitmap(const std::string& tel, int* lineIndex);
  void RedrawCallViews();

  IConsoleView* GetIncomingView() const { return FindView(ConsoleView::Incoming); }
  IConsoleView* GetActiveView() const { return FindView(ConsoleView::Active); }
  IConsoleView* GetHeldView() const { return FindView(ConsoleView::Held); }
  IConsoleView* GetBLFView() const { return FindView(ConsoleView::BLF); }
  IConsoleView* GetGroupsView() const { return FindView(ConsoleView::Groups); }
  IConsoleView* GetInfoBoardView() const { return FindView(ConsoleView::InfoBoard); }
  IConsoleView* GetQView() const { return FindView(ConsoleView::Queue); }
  IConsoleView* GetButtonsView() const { return FindView(ConsoleView::Buttons); }
  IConsoleView* GetFindView() const { return FindView(ConsoleView::Find); }

  // IConsoleDocument
  CTAPILine* GetTapiLine() override { return &m_tapi; }
  const CTAPILine* GetTapiLine() const { return &m_tapi; }
  void InsertCallLog(const CALLENTRY& call) override;
  BOOL IsBlockedNumber(const std::string& number) override { return m_BlockedList.Match(number); }
  BOOL IsUrgentNumber(const std::string& number) override { return m_UrgentList.Match(number); }
  BOOL OnInstantMessageReceived(const std::string& text) override;
  // Caller information (call_info_doc.cpp).
  CALLINFOPOS SearchContactRecord(const std::string& number, DWORD originKind,
                                  std::string* name) override;
  CALLINFOPOS AddCallInfoRecord(const std::string& name) override;
  void ReleaseCallInfo(CALLINFOPOS pos) override;
  void UpdateTransferChain(CALLINFOPOS pos, const std::string& number,
                           const std::string& name) override;
  HRESULT SaveContactRecord(CALLINFOPOS pos);
  // The table a contact is saved into, chosen or made by the operator; empty when none.
  std::string CreatePhoneBookTable();

  // ICallViewDocument
  BOOL IsUrgentCall(int nIndex) override;
  DWORD GetCallOrigin(int nIndex) override;
  int GetOfferingCallCount() override;
  void RegisterWithLink() override;
  BOOL ClearGarbageCall(int nIndex, UINT viewId) override {
    return m_tapi.ClearGarbageCall(nIndex, viewId);
  }
  DWORD GetColour(ConsoleColour colour) override;
  int GetDiversionAction(const std::string& number, std::string* target) override;
  void AddDiversion(const std::string& number, BYTE kind, const std::string& trunk,
                    const std::string& target) override;
  void OnOperatorNumberChanged() override;
  // The diversion history (diversion_history.cpp): Repeat Last Action, 0 or 1; the history
  // thread runs from the start of call processing until the document goes.
  int RedoDiversion();
  void StartDiversionThread();
  void StopDiversionThread();

  // What the start left standing.
  DWORD m_bTapiReady = 0;
  DWORD m_bBLFOpen = 0;
  // The rejoin program was started by the start: the windows must not start it again.
  DWORD m_bRejoinStarted = 0;
  std::unique_ptr<CDBSession> m_pConfigSession, m_pBLFSession, m_pPBookSession, m_pCallLogSession;
  std::list<std::string> m_PBookTables;
  DWORD m_bLoggedIn = 0;
  CNumberPatternList m_UrgentList, m_BlockedList;
  CCallInfoList m_CallInfoList;
  // Records of ended calls whose changes could not be saved: each later release tries again.
  std::vector<CALLINFOPOS> m_UnsavedCallInfo;

  // The BLF data. The group list keeps the last selected group and the sort criterion that the
  // start reads and the stop saves. Filled in and handed to the TAPI session by the start once
  // the BLF database is open; until then every read of it fails for want of a session.
  CBLFContext m_BLFContext;
  CSpeedDialList m_SpeedDials;
  CBLFGroups m_BLFGroups{m_BLFContext, m_SpeedDials};
  CBLFDevices m_BLFDevices{m_BLFContext, m_SpeedDials, m_BLFGroups};

  // IBLFViews: the posts and sends reach the views the frame has; the rest is the windows'.
  void PostToBLFView(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostToGroupsView(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SendToGroupsView(UINT message, WPARAM wParam, LPARAM lParam) override;
  void LoadGroupList() override {}
  void UpdateBlfGroupName(BOOL, const std::string&, const std::string&) override {}
  int GetNextSelectedItem(int) override { return -1; }
  BYTE GetLampAt(int, int*, CSpeedDialRecord**) override { return 2; }  // no lamp

 protected:
  // The windows' side of the title and the main window; the engine has none of its own.
  virtual void SetDocumentTitle(const std::string& title) { m_strTitle = title; }
  virtual void SetFrameTitle(const std::string&) {}
  // Active, restored, in the foreground, focused and on top.
  virtual void ActivateMainWindow() {}

 private:
  // String 10000 with the operator line's address, then "[name]" when name is not empty.
  std::string OperatorTitle(const std::string& name);
  void RunNumberListChoice(const NUMBERLISTCHOICE& choice, bool messageWaiting);
  void Start();
  // False when the start must not go on.
  bool OpenDatabase(const DBSourceInfo& source, std::unique_ptr<CDBSession>& session);
  void ReadColours();
  // Makes the BLF data stand on the open BLF database and hands it to the TAPI session.
  void StartBLFData();
  // The entry of a call index in use; null for any other index.
  const CALLENTRY* CallInUse(int nIndex) const;
  IConsoleView* FindView(ConsoleView kind) const;
  // The view of that kind as the document's commands reach it; null when it has no such side.
  IDocCommandView* CommandView(ConsoleView kind) const {
    return dynamic_cast<IDocCommandView*>(FindView(kind));
  }

  IConsoleUi& m_ui;
  CTAPILine m_tapi;
  std::unique_ptr<CDevSpecificExchange> m_pBLFExchange;  // made with the BLF data
  std::string m_strTitle;
  // The operator station's name as the frame's title shows it.
  std::string m_strOperatorName;
  DWORD m_bMessageEnabled = 0;
  win::Event m_initStop{false, false}, m_initDone{false, false};
  INITMSGPARAMS m_initParams{};
  std::unique_ptr<win::Thread> m_pInitThread;
  CDiversionHistory m_DiversionHistory;
  CDiversionThread m_DiversionThread;  // after the history: it stops before the history goes
};
