/*
 * Lets one engine document serve several narrow interfaces, so that the frame and the views depend
 * on the calls they use and not on the whole engine. A request comes in through an interface and
 * is passed to the TAPI session, m_BLFDevices or m_BLFGroups, often in a single line; group
 * changes travel the other way, through the IBLFViews overrides. The event pump and the shutdown
 * flag are the state added here, and both serve the order in which telephony is ended.
 */
#pragma once
// Console's document as the framework holds it: the engine's document (start, stop, call table,
// call log, commands, BLF data) with the session's events pumped by the GUI loop, and the engine
// side the main frame, the call views and the BLF view ask for.
#include <memory>
#include <string>

#include "console/castrel_doc.h"
#include "ui/app.h"
#include "windows/app/tapi_events.h"
#include "windows/blf/blf_document.h"
#include "windows/find/find_bar.h"
#include "windows/frame/frame_commands.h"
#include "windows/frame/frame_engine.h"
#include "windows/groups/groups_document.h"
#include "windows/queue/queue_document.h"

class CViewBLF;

// "\"%s\" not found!": what Find says when no lamp holds the text.
inline constexpr UINT IDS_TEXT_NOT_FOUND = 10106;

// The frame gets from its CDocument pointer to IFrameEngine and IFrameCommands by dynamic_cast.
// That works across bases only while they are public, so an interface made private here would read
// as a document without an engine.
class CCastrelDocument : public CDocument,
                         public CCastrelDoc,
                         public IFrameEngine,
                         public IFrameCommands,
                         public IFindBarDocument,
                         public IBLFViewDocument,
                         public IGroupsViewDocument,
                         public IQueueViewDocument {
 public:
  explicit CCastrelDocument(IConsoleUi& ui);
  ~CCastrelDocument() override;

  // The engine's title becomes the framework's.
  BOOL OnNewDocument() override;
  using CDocument::GetTitle;

  // IFrameEngine
  void ShutDownTelephony() override;
  // A const function, so it needs the engine's const GetTapiLine. The using-declaration further
  // down keeps that overload visible; without it the non-const override would hide it.
  bool IsWaitingForReply() const override { return GetTapiLine()->IsWaitingForReply(); }
  // The qualified name is essential here and in the like forwards below: unqualified, the call
  // would reach this override again and recurse without end.
  LRESULT SendInstantMessage(WORD station, const std::string& text) override {
    return CCastrelDoc::SendInstantMessage(station, text);
  }
  void OnTransferTimer() override { GetTapiLine()->OnTransferTimer(); }
  void StartCallProcessing() override { CCastrelDoc::StartCallProcessing(); }
  // On FALSE the frame leaves the menu item as it is; state is read after TRUE alone.
  BOOL UpdateCommand(UINT id, COMMANDSTATE* state) override {
    return CCastrelDoc::OnUpdateCommand(id, state);
  }

  // IFrameCommands
  BOOL OnEngineCommand(UINT id) override { return CCastrelDoc::OnCommand(id); }
  // The second argument is dropped, as the engine's handler takes just the pane; the frame passes
  // 0 for it.
  void OnDblClkStatusPane(UINT paneId, int) override { CCastrelDoc::OnDblClkStatusPane(paneId); }
  LRESULT ReloadOutgoingList() override;
  int RedoDiversion() override { return CCastrelDoc::RedoDiversion(); }

  // IBLFViewDocument, over the engine's BLF data and TAPI session.
  using CCastrelDoc::GetTapiLine;
  CTAPILine* GetTapiLine() override { return CCastrelDoc::GetTapiLine(); }
  // Handed out as const and without a copy: a view asks for changes through calls such as
  // DeleteLamp and NewLamp.
  const CSpeedDialList& GetSpeedDials() override { return m_SpeedDials; }
  // This and the next two return the engine's flags as they stand at the call; a later change is
  // not announced through them.
  BOOL IsTapiReady() override { return m_bTapiReady; }
  BOOL IsBLFOpen() override { return m_bBLFOpen; }
  BOOL IsRejoinStarted() override { return m_bRejoinStarted; }
  void StopInitMsgThread() override { CCastrelDoc::StopInitMsgThread(); }
  int SyncTotalTable() override { return m_BLFDevices.SyncTotalTable(); }
  int LoadSpeedDials(BYTE kind) override { return m_BLFDevices.LoadSpeedDials(kind); }
  void RemoveOutgoingGroup() override { m_BLFGroups.RemoveOutgoingGroup(); }
  HRESULT LoadDTDSKeys(BOOL fromDatabase) override {
    return m_BLFDevices.LoadDTDSKeys(fromDatabase);
  }
  std::string GetLastSelectedGroup() override { return m_BLFGroups.LastSelectedGroup(); }
  int LoadBLFGroup(int mode, const std::string& name) override {
    return m_BLFGroups.LoadBLFGroup(mode, name);
  }
  DWORD GetSortingCriterion() override { return m_BLFGroups.GetSortingCriterion(); }
  LONG ReqDevSpecificLogin() override { return GetTapiLine()->ReqDevSpecificLogin(); }
  LONG ReqDevSpecificIMLogin(char mode) override {
    return GetTapiLine()->ReqDevSpecificIMLogin(mode);
  }
  void SetMessageEnabled(BOOL enabled) override { CCastrelDoc::SetMessageEnabled(enabled); }
  void RefreshAddressStatus(int line) override { GetTapiLine()->RefreshAddressStatus(line); }
  std::string GetFindText() override;
  HRESULT RemoveDeviceFromGroup(int lineIndex) override {
    return m_BLFGroups.RemoveDeviceFromGroup(lineIndex);
  }
  // Takes the key and not the record's pointer, since a reload may free the record between the
  // view's choice and this call; the key is looked up afresh.
  HRESULT DeleteLamp(DWORD speedDialKey, const std::string& tel) override;
  LONG SetSortingCriterion(DWORD sortOn) override {
    return m_BLFGroups.SetSortingCriterion(sortOn);
  }
  INT_PTR NewLamp(int mode, int lineIndex, const std::string& number) override;

  // IGroupsViewDocument, over the engine's group list.
  int ReqDevSpecificStationGroupList() override {
    return GetTapiLine()->ReqDevSpecificStationGroupList();
  }
  HRESULT LoadBLFGroupList() override { return m_BLFGroups.LoadBLFGroupList(); }
  // Passed on by reference: a caller that needs the names across a reload, rename or deletion has
  // to copy them first.
  const std::vector<std::string>& GetGroupNames() override { return m_BLFGroups.GetGroupNames(); }
  int GetDefaultGroupCount() override { return m_BLFGroups.GetDefaultGroupCount(); }
  int GetGroupCount() override { return m_BLFGroups.GetGroupCount(); }
  void SetLastSelectedGroup(const std::string& name) override {
    m_BLFGroups.SetLastSelectedGroup(name);
  }
  HRESULT DeleteBLFGroup(const std::string& name) override {
    return m_BLFGroups.DeleteBLFGroup(name);
  }
  HRESULT RenameBLFGroup(const std::string& oldName, const std::string& newName) override {
    return m_BLFGroups.RenameBLFGroup(oldName, newName);
  }
  int CopyDevices(const std::string& group, int firstSelectedRow, int count) override {
    return m_BLFGroups.CopyDevices(group, firstSelectedRow, count);
  }

  // IQueueViewDocument, over the TAPI session's DID list and the configuration database.
  CDBSession* GetConfigSession() override { return m_pConfigSession.get(); }
  BOOL IsBLFGroup(const std::string& name) override { return m_BLFGroups.IsBLFGroup(name); }
  // TRUE has the CLI table reloaded through the TAPI session, FALSE reads it from the
  // configuration database. The blocked and urgent numbers come from the database in both cases.
  void LoadCallerLists(BOOL fromExchange) override;
  LONG ReqDevSpecificDID() override { return GetTapiLine()->ReqDevSpecificDID(); }

  // IBLFViews: the engine's group changes reach the groups view and the DID queue.
  void LoadGroupList() override;
  // Goes to the queue view alone; the groups view is refreshed by LoadGroupList.
  void UpdateBlfGroupName(BOOL deleted, const std::string& oldName,
                          const std::string& newName) override;

  // IFindBarDocument
  void FindInBLFView(const std::string& text, UINT fieldId) override;
  DWORD GetColour(ConsoleColour colour) override { return CCastrelDoc::GetColour(colour); }

  // IBLFViews: the selection and lamps of the BLF view.
  int GetNextSelectedItem(int afterRow) override;
  // lineIndex and record are outputs. Without a BLF view the engine's own version answers.
  BYTE GetLampAt(int row, int* lineIndex, CSpeedDialRecord** record) override;

 protected:
  void SetDocumentTitle(const std::string& title) override;
  // Reaches the caption through CMainFrame::SetTitleText, which also keeps the text.
  void SetFrameTitle(const std::string& title) override;
  void ActivateMainWindow() override;

 private:
  // Null when there is no BLF view or it is of another class, so each use tests the result.
  CViewBLF* BLFView() const;

  // Being a member of the derived class it would go before the engine base in any case, but that
  // is too late: it has to go before the session is shut down, so ShutDownTelephony resets it by
  // hand.
  std::unique_ptr<CTapiEventPump> m_pEvents;
  // Goes from false to true once and is not set back, so the shutdown does its work once per
  // document.
  bool m_bShutDown = false;
};
