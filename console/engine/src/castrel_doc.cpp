/*
 * Builds and tears down the document that ties together the TAPI session, the databases, the BLF
 * data and the views. Construction starts the start-up window's thread, opens TAPI and its lines,
 * then the databases, and reads the colours last; a failure in a required step returns early and
 * skips the rest. StartCallProcessing later ends that thread and switches call processing on. The
 * destructor withdraws the BLF data before closing the sessions, then saves the group settings.
 * The remaining methods answer questions about calls and colours or pass messages to views.
 */
#include "console/castrel_doc.h"
#include "console/command_ids.h"

#include "console/database_files.h"
#include "console/helpers.h"
#include "console/trace_log.h"
#include "win/registry.h"

// Stays all zero, which is black, until ReadColours runs at the end of Start; an early return
// there leaves it so.
CONSOLECOLOURS g_Colours{};
// Holds a colour value rather than a brush handle, and 0 means not set.
DWORD g_crBkBrush = 0;

namespace {

constexpr DWORD kInitThreadJoinMs = 2000;

// Red takes the lowest byte, as in a Windows COLORREF: 120, 158, 82 gives 0x529E78.
DWORD Rgb(BYTE red, BYTE green, BYTE blue) { return red | (green << 8) | (blue << 16); }

// The log lines of one database's failures, in the order path, data source, open.
struct DBFailureTexts {
  const char* noPath;
  const char* addFailed;
  const char* openFailed;
};

DBFailureTexts FailureTextsOf(BYTE kind) {
  switch (kind) {
    case DBSESSION_CONFIG:
      return {"config db path is null", "[CCastrelDoc] add config DSN failed",
              "[CCastrelDoc] config DB initializaton failed"};
    case DBSESSION_BLF:
      return {"blf db path is null", "[CCastrelDoc] add blf DSN failed",
              "[CCastrelDoc] blf DB initializaton failed"};
    case DBSESSION_PHONEBOOK:
      return {"phone book db path is null", "[CCastrelDoc] add phone book DSN failed",
              "[CCastrelDoc] phone book DB initializaton failed"};
    default:
      return {"[CCastrelDoc] log db path is null", "[CCastrelDoc] add log DSN failed",
              "[CCastrelDoc] log DB initializaton failed"};
  }
}

}  // namespace

CCastrelDoc::CCastrelDoc(IConsoleUi& ui) : m_ui(ui), m_tapi(this, ui) { Start(); }

void CCastrelDoc::Start() {
  // The thread gets pointers to members of this document, so it has to end before they are
  // destroyed.
  m_initParams = {&m_initStop, &m_initDone, &m_ui};
  m_pInitThread = std::make_unique<win::Thread>();
  // If the thread does not start, the pointer is cleared so that StopInitMsgThread does not wait
  // for it.
  if (!m_pInitThread->Start([this](std::stop_token) { return InitMsgThreadProc(&m_initParams); }))
    m_pInitThread.reset();

  // A failure that comes back by itself is only logged; any other brings Console up again later.
  auto failed = [this](int result, int quietResult, const char* quietText, const char* text) {
    TraceLog("%s", result == quietResult ? quietText : text);
    if (result == quietResult) return;
    LaunchProgram(REJOIN_PROGRAM);
    m_bRejoinStarted = 1;
  };
  if (const int init = m_tapi.Initialize(); init != 0) {
    failed(init, IDS_TAPI_REINIT, "[REINIT] Unable to initialize tapi",
           "Unable to initialize tapi");
    return;
  }
  std::string operatorTel;
  if (const int open = m_tapi.OpenLines(&operatorTel); open != 0) {
    failed(open, -1, "[NOMEM] Unable to open the VRX line", "Unable to open the VRX line");
    return;
  }
  // Set once the lines are open; a database failure further down does not take it back.
  m_bTapiReady = 1;

  // False comes back only for a required database, so the first two calls can end the start while
  // the results of the last two are ignored.
  if (!OpenDatabase(DB_SOURCES[0], m_pConfigSession)) return;
  if (!OpenDatabase(DB_SOURCES[1], m_pBLFSession)) return;
  m_bBLFOpen = 1;
  StartBLFData();
  OpenDatabase(DB_SOURCES[2], m_pPBookSession);
  OpenDatabase(DB_SOURCES[3], m_pCallLogSession);
  // A phone book whose tables cannot be listed is dropped like one that failed to open, leaving
  // the session pointer null.
  if (m_pPBookSession && m_pPBookSession->ListTables(m_PBookTables) < 0) {
    CDBSession::RemoveDSN(DB_SOURCES[2].dataSource);
    m_pPBookSession.reset();
  }
  // OpenDatabase has already restored the saved group, so the default applies only when none was
  // stored.
  if (m_BLFGroups.LastSelectedGroup().empty())
    m_BLFGroups.SetLastSelectedGroup(m_ui.LoadString(IDS_TOTAL_STATION));
  g_crBkBrush = Rgb(235, 235, 235);
  ReadColours();
}

// A failed optional database returns true with a null session, so users of that session must test
// the pointer. A required one returns false and leaves its session object in place.
bool CCastrelDoc::OpenDatabase(const DBSourceInfo& source, std::unique_ptr<CDBSession>& session) {
  const DBFailureTexts texts = FailureTextsOf(source.kind);
  // The configuration and BLF databases stop the start; the other two are left out.
  const bool required = source.kind == DBSESSION_CONFIG || source.kind == DBSESSION_BLF;
  session = std::make_unique<CDBSession>(source.kind);
  const std::string path = ReadDBPath(source.kind);
  // The BLF settings come from the registry, not the database, and are restored even if opening
  // the file fails below.
  if (source.kind == DBSESSION_BLF) {
    std::string lastSel;
    if (!win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, BLF_LAST_SEL, &lastSel) ||
        lastSel.size() >= 260)
      lastSel.clear();
    DWORD sortOn = 0;
    if (!win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, BLF_SORT_ON, &sortOn)) sortOn = 0;
    m_BLFGroups.RestoreSettings(lastSel, sortOn);
  }
  const char* failure = nullptr;
  if (path.empty())
    failure = texts.noPath;
  else if (!EnsureDatabaseFile(source.kind, path) || !CDBSession::AddDSN(path, source.dataSource))
    failure = texts.addFailed;
  if (failure) {
    TraceLog("%s", failure);
    if (!required) session.reset();
    return !required;
  }
  if (session->Open(source.dataSource) != DBOPEN_OK) {
    TraceLog("%s", texts.openFailed);
    if (required) return false;
    // The data source was added just above, so it is taken away again when the optional database
    // cannot be opened.
    CDBSession::RemoveDSN(source.dataSource);
    session.reset();
  }
  return true;
}

// The context holds plain pointers, so the sessions and the exchange must exist before it is
// filled and handed to the TAPI session.
void CCastrelDoc::StartBLFData() {
  m_pBLFExchange = std::make_unique<CDevSpecificExchange>(m_tapi);
  m_BLFContext = {m_pBLFSession.get(), m_pConfigSession.get(), &m_tapi, &m_ui, this,
                  m_pBLFExchange.get()};
  m_tapi.SetBLFData(&m_BLFContext, &m_BLFDevices, &m_BLFGroups, &m_SpeedDials);
}

// The rgb bytes carry over from row to row, so the order of the table matters: each default builds
// on what the previous row left. If no stored value changes them, Title Bk is 120, 158, 82, Title
// Text is 255, 255, 255, and Title Fs is 46, 255, 255.
void CCastrelDoc::ReadColours() {
  BYTE rgb[3] = {120, 158, 82};
  struct Colour {
    const char* value;
    int setRed;  // -1: the three bytes of the first value
    DWORD* out;
  };
  CONSOLECOLOURS& c = g_Colours;
  const Colour colours[] = {
      {"Title Bk", -1, &c.crTitleBk},
      {"Title Text", -2, &c.crTitleText},
      {"Title Fs", 46, &c.crTitleFs},
      {"DND Bk", 180, &c.crDNDBk},
      {"ForwardAll Bk", 255, &c.crForwardAllBk},
      {"Offering Bk", 102, &c.crOfferingBk},
      {"OnHold Bk", 100, &c.crOnHoldBk},
      {"Busy Bk", 10, &c.crBusyBk},
      {"Busy Ext Bk", 0, &c.crBusyExtBk},
      {"Ext In Bk", 158, &c.crExtInBk},
      {"Ext Out Bk", 106, &c.crExtOutBk},
  };
  for (const Colour& colour : colours) {
    // -2 sets all three bytes to 255, while 0 or more replaces red alone and keeps green and blue.
    if (colour.setRed == -2) rgb[0] = rgb[1] = rgb[2] = 255;
    if (colour.setRed >= 0) rgb[0] = static_cast<BYTE>(colour.setRed);
    ReadWinPosColour(colour.value, rgb);
    *colour.out = Rgb(rgb[0], rgb[1], rgb[2]);
  }
}

CCastrelDoc::~CCastrelDoc() {
  StopInitMsgThread();
  StopDiversionThread();
  // Nothing may reach the BLF data through the session or the sessions through the BLF data
  // once they start to go.
  m_tapi.SetBLFData(nullptr, nullptr, nullptr, nullptr);
  m_BLFContext = {};
  m_pBLFExchange.reset();
  for (auto* session : {&m_pConfigSession, &m_pBLFSession, &m_pPBookSession}) {
    if (!*session) continue;
    // The data source is found by the session's kind, so this must happen before the session is
    // reset.
    for (const DBSourceInfo& source : DB_SOURCES)
      if (source.kind == (*session)->Kind()) CDBSession::RemoveDSN(source.dataSource);
    session->reset();
  }
  // The call-log viewer reaches the call log through its data source after Console ends.
  m_pCallLogSession.reset();
  if (g_crBkBrush) {
    g_crBkBrush = 0;
    TraceLog("[~CCastrelDoc] global brush(g_hBkBrush) deleted");
  }
  // Both values are written only when the key already exists; closing Console does not create it.
  if (win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY)) {
    if (!win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, BLF_LAST_SEL,
                             m_BLFGroups.LastSelectedGroup()))
      TraceLog("[~CCastrelDoc] failed to update \"Last Sel\" key");
    if (!win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, BLF_SORT_ON,
                            m_BLFGroups.GetSortingCriterion()))
      TraceLog("[~CCastrelDoc] failed to update \"Sort On\" key");
  }
  m_SpeedDials.DeleteAll();
  m_UrgentList.RemoveAll();
  m_BlockedList.RemoveAll();
  TraceLog("[~CCastrelDoc] contents deleted");
}

// Does nothing once the thread is gone, so both StartCallProcessing and the destructor can call
// it. It signals stop, waits for the done event, then joins, and each of the two waits is limited
// to 2000 ms.
void CCastrelDoc::StopInitMsgThread() {
  if (!m_pInitThread) return;
  m_initStop.Set();
  WaitForSingleObject(&m_initDone, kInitThreadJoinMs);
  m_pInitThread->RequestStop();
  if (!m_pInitThread->Join(kInitThreadJoinMs))
    TraceLog("[CCastrelDoc] the start-up window's thread did not end");
  m_pInitThread.reset();
}

// The title has no operator name yet; StartCallProcessing sets it again once the name has been
// read. A missing line changes the title but not the result.
BOOL CCastrelDoc::OnNewDocument() {
  m_strTitle = IsValidLineIndex(m_tapi.GetOperatorLineIndex())
                   ? OperatorTitle("")
                   : "Failed to open the operator's extension";
  return TRUE;
}

void CCastrelDoc::OnLogIn() {
  // A cancelled dialog leaves m_bLoggedIn as it was.
  if (m_ui.ShowDialog(IDD_LOGIN) == IDOK) m_bLoggedIn = 1;
}

IConsoleView* CCastrelDoc::FindView(ConsoleView kind) const {
  IConsoleFrame* frame = GetMainFrame();
  return frame ? frame->FindView(kind) : nullptr;
}

// The message is dropped when the view does not exist.
void CCastrelDoc::PostToBLFView(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleView* view = GetBLFView()) view->PostMessage(message, wParam, lParam);
}

void CCastrelDoc::PostToGroupsView(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleView* view = GetGroupsView()) view->PostMessage(message, wParam, lParam);
}

// Unlike the posting variants, this returns only after the view has handled the message.
void CCastrelDoc::SendToGroupsView(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleView* view = GetGroupsView()) view->SendMessage(message, wParam, lParam);
}

// The start-up window's thread ends before the diversion thread starts and calls are processed.
void CCastrelDoc::StartCallProcessing() {
  StopInitMsgThread();
  TraceLog("Init Msg Thread Killed");
  StartDiversionThread();
  if (IDocCommandView* queue = CommandView(ConsoleView::Queue)) queue->RemoveMissingBlfGroups();
  m_tapi.m_bCallProcessing = 1;
  IConsoleFrame* frame = GetMainFrame();
  // Call processing is already on here, so without a window only the title, the park mode and the
  // activation are skipped.
  if (!frame || !frame->HasWindow()) return;
  TraceLog("[CCastrelDoc::StartCallProcessing] AfxGetMainWnd()->GetSafeHwnd() succeeded");
  const int line = m_tapi.GetOperatorLineIndex();
  if (IsValidLineIndex(line)) {
    m_strOperatorName = TrimBlanks(m_tapi.ReqDevSpecificStationInfo(line, ""));
    SetFrameTitle(OperatorTitle(m_strOperatorName));
    if (m_tapi.m_bHeldPark) m_tapi.ReqDevSpecificParkMode('1');
  }
  ActivateMainWindow();
}

// Gives null for a free entry or an index outside either limit. The pointer leads into the live
// table, so its contents change when FreeCallSlot resets the entry.
const CALLENTRY* CCastrelDoc::CallInUse(int nIndex) const {
  if (nIndex < 0 || nIndex >= KTR_MAX_CALLS || nIndex >= static_cast<int>(m_tapi.m_Calls.size()))
    return nullptr;
  const CALLENTRY& entry = m_tapi.m_Calls[static_cast<std::size_t>(nIndex)];
  return entry.hCall != 0 ? &entry : nullptr;
}

BOOL CCastrelDoc::IsUrgentCall(int nIndex) {
  const CALLENTRY* entry = CallInUse(nIndex);
  return entry && entry->bUrgent == 1 ? TRUE : FALSE;
}

// 0 also comes back for an unused entry, so it does not prove that a call exists.
DWORD CCastrelDoc::GetCallOrigin(int nIndex) {
  const CALLENTRY* entry = CallInUse(nIndex);
  return entry ? entry->nOrigin : 0;
}

// Counts come from the operator line's own call list, not from m_Calls, and are 0 without a valid
// line.
int CCastrelDoc::GetOfferingCallCount() {
  const int line = m_tapi.GetOperatorLineIndex();
  return IsValidLineIndex(line) ? m_tapi.GetCallCount(line, LINECALLSTATE_OFFERING) : 0;
}

int CCastrelDoc::GetHeldCallCount() {
  const int line = m_tapi.GetOperatorLineIndex();
  return IsValidLineIndex(line) ? m_tapi.GetCallCount(line, LINECALLSTATE_ONHOLD) : 0;
}

int CCastrelDoc::GetNonActiveCallCount() {
  const int line = m_tapi.GetOperatorLineIndex();
  return IsValidLineIndex(line) ? m_tapi.GetCallCountOfNonActive(line) : 0;
}

// Sends nothing until both the main window and a valid operator line exist.
void CCastrelDoc::RegisterWithLink() {
  IConsoleFrame* frame = GetMainFrame();
  if (!frame || !frame->HasWindow() || !IsValidLineIndex(m_tapi.GetOperatorLineIndex())) return;
  m_tapi.RegisterApp('1');
}

DWORD CCastrelDoc::GetColour(ConsoleColour colour) {
  const CONSOLECOLOURS& c = g_Colours;
  switch (colour) {
    case ConsoleColour::TitleBk: return c.crTitleBk;
    case ConsoleColour::TitleText: return c.crTitleText;
    case ConsoleColour::TitleFs: return c.crTitleFs;
    case ConsoleColour::DNDBk: return c.crDNDBk;
    case ConsoleColour::ForwardAllBk: return c.crForwardAllBk;
    case ConsoleColour::OfferingBk: return c.crOfferingBk;
    case ConsoleColour::OnHoldBk: return c.crOnHoldBk;
    case ConsoleColour::BusyBk: return c.crBusyBk;
    case ConsoleColour::BusyExtBk: return c.crBusyExtBk;
    case ConsoleColour::ExtInBk: return c.crExtInBk;
    case ConsoleColour::ExtOutBk: return c.crExtOutBk;
  }
  return 0;
}
