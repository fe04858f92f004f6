/*
 * Registers Console with TAPI, opens KESTREL's lines for monitoring and passes their events on to
 * the handlers. Initialize must succeed before OpenLines, which needs its handle and device count.
 * Worker threads gather the devices' answers, and the calling thread then turns them into the
 * records of m_pLines, whose index is the TAPI device number. Events arrive in the static
 * LineCallback, which finds the object again through the main frame and its document. The count of
 * lines in service rises with each line opened and falls as lines close, so that the loss of the
 * last one is noticed.
 */
#include "console/tapi_line.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"
#include "read_growing.h"
#include "registry_key.h"
#include "tapi/error_names.h"
#include "win/clock.h"
#include "win/registry.h"
#include "win/thread.h"

namespace {

// The string id of the application title, Console's name towards TAPI.
constexpr UINT KTR_APP_TITLE_ID = 57344;

// The types that OpenLine counts as stations; when no line has one of them, OpenLines fails with
// -2.
bool IsStation(BYTE devType) {
  return devType == 1 || devType == 2 || devType == 12 || devType == 13;
}

// Lines of these types are asked for a different set of address states in OpenLine.
bool IsTrunkLike(BYTE devType) { return devType == 3 || devType == 4 || devType == 5; }

// A DWORD value of HKLM key, read into *out only when present.
void ReadDeskDword(const char* key, const char* valueName, DWORD* out) {
  win::RegReadDword(HKEY_LOCAL_MACHINE, key, valueName, out);
}

}  // namespace

// Readies the block for a TAPI call. It grows but never shrinks: asked for 100 bytes, a block of
// 4096 stays at 4096 and reports that size. When memory runs out it returns false and the old
// content is kept.
bool CTapiBuffer::Resize(DWORD size) {
  try {
    if (m_block.size() < size) m_block.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // What an earlier call left is wiped, so that its sizes and offsets cannot be taken for the next
  // answer.
  std::fill(m_block.begin(), m_block.end(), BYTE{0});
  const DWORD total = Size();
  // TAPI reads dwTotalSize, the first DWORD of its variable-sized structures, to learn how much it
  // may write.
  std::copy_n(reinterpret_cast<const BYTE*>(&total), sizeof total, m_block.begin());
  return true;
}

// Reads dwUsedSize, the third DWORD, so a block under 12 bytes has none. The cap at Size() keeps
// the later range checks inside the block even when a provider reports more than it was given.
DWORD CTapiBuffer::UsedSize() const {
  if (m_block.size() < 3 * sizeof(DWORD)) return 0;
  DWORD used = 0;
  std::copy_n(m_block.begin() + 2 * sizeof(DWORD), sizeof used, reinterpret_cast<BYTE*>(&used));
  return std::min(used, Size());
}

std::string CTapiBuffer::Text(DWORD offset, DWORD size) const {
  // The sum is taken in 64 bits: in 32 bits an offset of 0xFFFFFFF0 with a size of 0x20 would wrap
  // to 0x10 and pass the check.
  if (size == 0 || std::uint64_t{offset} + size > UsedSize()) return {};
  const char* start = reinterpret_cast<const char*>(m_block.data()) + offset;
  // The text ends at its first null character or at the field's size, so a field without a
  // terminator works too.
  return std::string(start, strnlen(start, size));
}

// Only the first byte of the field has to lie within the used part. On failure *out is untouched,
// so in OpenLine the record keeps the devType it had.
bool CTapiBuffer::Byte(DWORD offset, DWORD size, BYTE* out) const {
  if (size == 0 || std::uint64_t{offset} + 1 > UsedSize()) return false;
  *out = m_block[offset];
  return true;
}

// Only settings are read here; TAPI is first called in Initialize. The number in m_strBlkCallsTo
// has to be known before OpenLines, because OpenLine compares each address with it.
CTAPILine::CTAPILine(IConsoleDocument* pDoc, IConsoleUi& ui)
    : m_Calls(KTR_MAX_CALLS), m_pDoc(pDoc), m_tmLastTargetXfer(GetTickCount()), m_ui(ui) {
  m_strForwardTel = ReadOptionString(OPT_FORWARD_TEL);
  m_strDIDRedirect = ReadOptionString(OPT_DID_REDIRECT);
  ReadDeskDword(ORLEN_PBOOK_KEY, PBOOK_INTERNAL, &m_bPBookInternal);
  ReadDeskDword(ORLEN_PBOOK_KEY, PBOOK_EXTERNAL, &m_bPBookExternal);
  ReadDeskDword(ORLEN_PBOOK_KEY, PBOOK_OUTBOUND, &m_bPBookOutbound);
  ReadDeskDword(ORLEN_PBOOK_KEY, PBOOK_CLI, &m_bPBookCLI);
  m_bInfoHelp = ReadOptionDword(OPT_INFO_HELP);
  m_nOnAnswer = ReadOptionDword(OPT_ON_ANSWER);
  m_bRealTimeUpdate = ReadOptionDword(OPT_REAL_TIME_UPDATE);
  m_strBlkCallsTo = ReadOptionString(OPT_BLK_CALLS_TO);
  m_bBlkAutoDrop = ReadOptionDword(OPT_BLK_CALLS_AUTO_DROP);
  ReadDeskDword(ORLEN_HELD_KEY, HELD_PARK, &m_bHeldPark);
}

CTAPILine::~CTAPILine() {
  for (LINERECORD& record : m_pLines) ResetLineRecord(record, TRUE);
}

// Returns 0 on success, -2 when TAPI has no devices, and otherwise the id of a text that describes
// the failure.
int CTAPILine::Initialize() {
  const std::string appName = m_ui.LoadString(KTR_APP_TITLE_ID);
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  DWORD version = KTR_API_VERSION;
  DWORD devices = 0;
  const LONG result = lineInitializeEx(&m_hLineApp, nullptr, LineCallback, appName.c_str(),
                                       &devices, &version, &params);
  if (result == 0) {
    m_nLineEnd = devices;
    if (devices > 0) {
      // m_nLineEnd is one past the last index and doubles as "no line": with 40 devices the lines
      // are 0 to 39, and 40 means that no operator line is known yet.
      m_nOperatorLine = static_cast<int>(m_nLineEnd);
      return 0;
    }
    TraceLog("%s", m_ui.LoadString(IDS_NO_LINES).c_str());
    // The initialization itself succeeded, so its handle has to be given back. The zero then makes
    // OpenLines and DispatchEvents refuse to work.
    lineShutdown(m_hLineApp);
    m_hLineApp = 0;
    return -2;
  }
  m_hLineApp = 0;
  // TAPI gives this result while it waits for the running applications to shut down before it can
  // start again, so it has a text of its own.
  if (result == LINEERR_REINIT) return IDS_TAPI_REINIT;
  ReportLineError("lineInitialize", result);
  return IDS_TAPI_INIT_FAILED;
}

namespace {

// What one growing read went through, so that the calling thread can trace it as ReadGrowing
// would have.
struct ReadOutcome {
  bool ok = false;
  // In the order they came. A read that ends well can have entries too, since each "structure too
  // small" is kept.
  std::vector<LONG> errors;
  DWORD refusedSize = 0;  // the size that could not be had, when that ended the read
  bool gaveUp = false;
  DWORD grownSize = 0;  // the size it had reached when it gave up
};

// ReadGrowing's steps without its traces.
template <class Call>
ReadOutcome ReadQuietly(CTapiBuffer& buffer, Call call) {
  ReadOutcome out;
  const auto grow = [&](DWORD size) {
    // A size above the limit is refused before any memory is asked for, and is recorded just like
    // a failed allocation.
    if (size > KTR_MAX_STRUCT_SIZE || !buffer.Resize(size)) {
      out.refusedSize = size;
      return false;
    }
    return true;
  };
  for (int read = 0; read < KTR_MAX_STRUCT_READS; ++read) {
    const LONG result = call(buffer);
    if (result == 0) {
      // TAPI can report success and still have left data out. With a block of 1000 bytes and 1500
      // needed, the block grows to 1500 and the call is made again.
      const DWORD needed = buffer.As<DWORD>()[1];  // dwNeededSize
      if (needed <= buffer.Size()) {
        out.ok = true;
        return out;
      }
      if (!grow(needed)) return out;
      continue;
    }
    out.errors.push_back(result);
    // This error brings no needed size, so the block grows by 100 bytes a time. Any other error
    // ends the read at once.
    if (result != LINEERR_STRUCTURETOOSMALL || !grow(buffer.Size() + 100)) return out;
  }
  out.gaveUp = true;
  out.grownSize = buffer.Size();
  return out;
}

constexpr DWORD kAnswerWorkers = 8;

}  // namespace

// What one device answered. Each step is asked only after the one before it succeeded, so a field
// means something only when the earlier results are good.
struct CTAPILine::LineAnswers {
  LONG apiResult = 0, extResult = 0;
  DWORD apiVersion = 0, extVersion = 0;
  CTapiBuffer devCaps{KTR_FIRST_DEVCAPS_SIZE};
  CTapiBuffer addressCaps{KTR_FIRST_ADDRESSCAPS_SIZE};
  ReadOutcome devRead, addressRead;
};

// Returns 0 when lines are in service, -1 without a TAPI handle or line records, and -2 when no
// line opened or none is a station. *operatorTel is written only when an operator line is found or
// chosen.
int CTAPILine::OpenLines(std::string* operatorTel) {
  if (!m_hLineApp) return -1;
  try {
    if (m_nLineEnd == 0) throw std::bad_alloc();
    m_pLines = std::vector<LINERECORD>(m_nLineEnd);
  } catch (const std::bad_alloc&) {
    m_ui.MessageBox(IDS_NO_LINE_MEMORY, MB_OK);
    return -1;
  }
  std::string tel;
  // Without a number no address can match, so the user is asked for the operator line below.
  if (ReadOperatorTel(&tel) != 0) tel.clear();

  int stations = 0;
  // May come back empty; each device then gets a null pointer and OpenLine puts the questions
  // itself.
  std::vector<LineAnswers> answers = FetchLineAnswers();
  for (DWORD device = 0; device < m_nLineEnd; ++device)
    OpenLine(device, tel, operatorTel, &stations,
             device < answers.size() ? &answers[device] : nullptr);

  if (m_nFirstLine < 0 || m_nLinesInService <= 0 || stations == 0) {
    if (stations == 0) TraceLog("[Operator] no station detected");
    return -2;
  }
  if (!IsValidLine(m_nOperatorLine)) {
    int chosen = -1;
    // SaveOperatorTel refuses an index that is not a line, so the choice can be used as an index
    // once it has succeeded. A cancelled choice or a failed save still returns 0, with no operator
    // line set.
    if (m_ui.SelectExtension(*this, TRUE, &chosen) == IDOK &&
        SaveOperatorTel(chosen) == ERROR_SUCCESS) {
      m_nOperatorLine = chosen;
      *operatorTel = m_pLines[static_cast<std::size_t>(chosen)].strAddress;
    }
  }
  return 0;
}

// The questions of all devices in flight together: with thousands of devices, one round trip
// after another is most of the start. Only the answers are gathered here; they are used, and
// traced, in device order on the calling thread.
std::vector<CTAPILine::LineAnswers> CTAPILine::FetchLineAnswers() {
  // Sized once and not changed while the workers run: each writes only to the element of the
  // device it took, so no lock is needed.
  std::vector<LineAnswers> answers(m_nLineEnd);
  const HLINEAPP app = m_hLineApp;
  std::atomic<DWORD> next{0};
  // The workers run until every device is asked (a stop would leave answers missing); each
  // request is bounded by the library's reply timeout.
  auto work = [&](std::stop_token) -> DWORD {
    // The atomic increment gives each device to exactly one worker. Each worker also takes one
    // number past the end before it stops: 8 workers and 20 devices leave the counter at 28.
    for (DWORD device = next++; device < answers.size(); device = next++) {
      LineAnswers& a = answers[device];
      LINEEXTENSIONID extension{};
      a.apiResult = lineNegotiateAPIVersion(app, device, KTR_API_VERSION, KTR_API_VERSION,
                                            &a.apiVersion, &extension);
      if (a.apiResult != 0) continue;
      a.extResult = lineNegotiateExtVersion(app, device, a.apiVersion, KTR_EXT_VERSION,
                                            KTR_EXT_VERSION, &a.extVersion);
      if (a.extResult != 0) continue;
      a.devRead = ReadQuietly(a.devCaps, [&](CTapiBuffer& b) {
        return lineGetDevCaps(app, device, a.apiVersion, 0, b.As<LINEDEVCAPS>());
      });
      if (!a.devRead.ok) continue;
      const auto* caps = a.devCaps.As<LINEDEVCAPS>();
      // The same conditions under which OpenLine uses the address capabilities. They must change
      // together: where OpenLine asks for a read that was not made here, ReplayRead returns -1.
      if (a.devCaps.Text(caps->dwProviderInfoOffset, caps->dwProviderInfoSize) ==
              KESTREL_PROVIDER_INFO &&
          caps->dwNumAddresses == 1)
        a.addressRead = ReadQuietly(a.addressCaps, [&](CTapiBuffer& b) {
          return lineGetAddressCaps(app, device, 0, a.apiVersion, 0, b.As<LINEADDRESSCAPS>());
        });
    }
    return 0;
  };
  std::vector<win::Thread> workers(std::min<std::size_t>(kAnswerWorkers, answers.size()));
  std::size_t started = 0;
  // One started worker is enough, since each goes on until no device is left.
  for (auto& worker : workers)
    if (worker.Start(work)) ++started;
  // Without a worker the devices are asked one after another, as before.
  if (started == 0) return {};
  // The workers use the local variables by reference, so they must have ended before the answers
  // are handed out.
  workers.clear();  // joins
  return answers;
}

// Traces a worker's read on the calling thread and returns 0 or -1 as GetDevCaps and
// GetAddressCaps do. The pointer must be to a ReadOutcome, a type the class declaration cannot
// name.
int CTAPILine::ReplayRead(const void* outcome, const char* function) {
  const auto& read = *static_cast<const ReadOutcome*>(outcome);
  for (LONG error : read.errors) ReportLineError(function, error);
  if (read.refusedSize)
    TraceLog("%s: no memory for a structure of %u bytes", function, read.refusedSize);
  if (read.gaveUp)
    TraceLog("%s: the structure still grew after %d reads (%u bytes); given up", function,
             KTR_MAX_STRUCT_READS, read.grownSize);
  return read.ok ? 0 : -1;
}

// Fills the record of one device and opens its line. Given answers are used up, as their buffers
// are moved out; without them the same questions are asked here. A device dropped on the way keeps
// its reset record with handle 0.
void CTAPILine::OpenLine(DWORD device, const std::string& operatorTel, std::string* operatorOut,
                         int* stations, LineAnswers* answers) {
  LINERECORD& record = m_pLines[device];
  record.hLine = 0;
  record.strLineName.clear();
  record.bNamedFromTable = 0;
  record.pCallList = std::make_unique<CLineCallList>();
  record.pXferQueue = std::make_unique<CPendingXferQueue>();
  ResetLineRecord(record, TRUE);

  LONG result = 0;
  CTapiBuffer devCaps = answers ? std::move(answers->devCaps) : CTapiBuffer(KTR_FIRST_DEVCAPS_SIZE);
  LINEEXTENSIONID extension{};
  if (answers) {
    result = answers->apiResult;
    // One member serves all lines and is overwritten for each device, so it must hold this
    // device's version before the capabilities are read or the line is opened.
    m_dwAPIVersion = answers->apiVersion;
  } else {
    result = lineNegotiateAPIVersion(m_hLineApp, device, KTR_API_VERSION, KTR_API_VERSION,
                                     &m_dwAPIVersion, &extension);
  }
  if (result != 0) {
    ReportLineError("lineNegotiateAPIVersion", result);
    return;
  }
  if (answers) {
    result = answers->extResult;
    m_dwExtVersion = answers->extVersion;
  } else {
    result = lineNegotiateExtVersion(m_hLineApp, device, m_dwAPIVersion, KTR_EXT_VERSION,
                                     KTR_EXT_VERSION, &m_dwExtVersion);
  }
  if (result != 0) {
    ReportLineError("lineNegotiateExtVersion", result);
    return;
  }
  if ((answers ? ReplayRead(&answers->devRead, "lineGetDevCaps") : GetDevCaps(device, devCaps)) !=
      0) {
    TraceLog("[%u:Skip] no line capabilities", device);
    return;
  }
  // Points into devCaps, which must not be resized while caps is in use.
  const auto* caps = devCaps.As<LINEDEVCAPS>();
  const std::string provider = devCaps.Text(caps->dwProviderInfoOffset, caps->dwProviderInfoSize);
  if (provider != KESTREL_PROVIDER_INFO) {
    TraceLog("[%u:Skip] provider \"%s\" is not KESTREL; the line stays closed", device,
             provider.c_str());
    return;
  }
  // Set even if opening the line fails later; FindLineByHandle starts its search here.
  if (m_nFirstLine < 0) m_nFirstLine = static_cast<int>(device);
  record.strLineName = TrimBlanks(devCaps.Text(caps->dwLineNameOffset, caps->dwLineNameSize));

  // With no address or several, the line is still opened, but its address stays unset and it is
  // not counted as a station.
  if (caps->dwNumAddresses == 1) {
    CTapiBuffer addressCaps =
        answers ? std::move(answers->addressCaps) : CTapiBuffer(KTR_FIRST_ADDRESSCAPS_SIZE);
    if ((answers ? ReplayRead(&answers->addressRead, "lineGetAddressCaps")
                 : GetAddressCaps(device, addressCaps, 0)) == 0) {
      const auto* address = addressCaps.As<LINEADDRESSCAPS>();
      record.strAddress =
          TrimBlanks(addressCaps.Text(address->dwAddressOffset, address->dwAddressSize));
      // The first match wins, for the operator line as for m_nBlkLine, and the line just taken for
      // the operator is not tested for the other role.
      if (!IsValidLine(m_nOperatorLine) && !operatorTel.empty() &&
          EqualNoCase(operatorTel, record.strAddress)) {
        m_nOperatorLine = static_cast<int>(device);
        *operatorOut = record.strAddress;
      } else if (!m_strBlkCallsTo.empty() && m_nBlkLine < 0 &&
                 EqualNoCase(m_strBlkCallsTo, record.strAddress)) {
        m_nBlkLine = static_cast<int>(device);
      }
      if (addressCaps.Byte(address->dwDevSpecificOffset, address->dwDevSpecificSize,
                           &record.devType) &&
          IsStation(record.devType))
        ++*stations;
    }
  }

  // The device's index plus one as the callback instance: each call event then names its line.
  result = lineOpen(m_hLineApp, device, &record.hLine, m_dwAPIVersion, 0, device + 1,
                    LINECALLPRIVILEGE_MONITOR, LINEMEDIAMODE_INTERACTIVEVOICE, nullptr);
  if (result != 0) {
    // Handle 0 keeps FindLineByHandle from finding the line, and the lamp state set below shows it
    // as out of service.
    record.hLine = 0;
    ReportLineError("lineOpen", result);
    record.dwLampState = LINE_LAMP_OUT_OF_SERVICE;
    TraceLog("[%u:Fail] LineName = %s, Address = %s", device, record.strLineName.c_str(),
             record.strAddress.c_str());
    return;
  }
  // Only lines that are really open are counted, so that the last one closing is noticed.
  ++m_nLinesInService;
  // TAPI sends no line and address status messages until they are asked for. A failure is only
  // traced: the line stays open and counted.
  result = lineSetStatusMessages(
      record.hLine, KTR_LINE_STATES,
      IsTrunkLike(record.devType) ? KTR_TRUNK_ADDRESS_STATES : KTR_ADDRESS_STATES);
  if (result != 0) ReportLineError("lineSetStatusMessages", result);
  TraceLog("[%u:Succ] LineName = %s, Address = %s", device, record.strLineName.c_str(),
           record.strAddress.c_str());
}

// Uses m_dwAPIVersion, so the version must have been negotiated for this same device first.
int CTAPILine::GetDevCaps(DWORD deviceId, CTapiBuffer& caps) {
  return ReadGrowing(caps, "lineGetDevCaps", [&](CTapiBuffer& buffer) {
    return lineGetDevCaps(m_hLineApp, deviceId, m_dwAPIVersion, 0, buffer.As<LINEDEVCAPS>());
  });
}

int CTAPILine::GetAddressCaps(DWORD deviceId, CTapiBuffer& caps, DWORD addressId) {
  return ReadGrowing(caps, "lineGetAddressCaps", [&](CTapiBuffer& buffer) {
    return lineGetAddressCaps(m_hLineApp, deviceId, addressId, m_dwAPIVersion, 0,
                              buffer.As<LINEADDRESSCAPS>());
  });
}

bool CTAPILine::ResizeTapiStruct(CTapiBuffer& buffer, DWORD size, const char* label) {
  if (size > KTR_MAX_STRUCT_SIZE || !buffer.Resize(size)) {
    TraceLog("%s: no memory for a structure of %u bytes", label, size);
    return false;
  }
  return true;
}

// Returns 0 with the blanks trimmed, or the id of the error text it has already shown, so the
// caller need not report it again.
int CTAPILine::ReadOperatorTel(std::string* tel) {
  int result = 0;
  {
    // The inner block ends the key's life before a message box can wait for the user.
    CRegistryKey key(ORLEN_OPTION_KEY, KEY_QUERY_VALUE);
    if (key.Result() != ERROR_SUCCESS)
      result = IDS_OPEN_OPTION_FAILED;
    else if (key.ReadText(OPT_OPERATOR_TEL, tel) != ERROR_SUCCESS)
      result = IDS_READ_OPERATOR_FAILED;
  }
  if (result == 0)
    *tel = TrimBlanks(*tel);
  else
    MessageBoxFromIds(m_ui, GetMainFrame(), static_cast<UINT>(result), MB_ICONHAND);
  return result;
}

// An invalid line returns 1 without a message; registry failures are shown and returned as they
// are.
LONG CTAPILine::SaveOperatorTel(int line) {
  if (!IsValidLine(line)) return 1;
  CRegistryKey key(ORLEN_OPTION_KEY, KEY_ALL_ACCESS);
  if (key.Result() != ERROR_SUCCESS) {
    ShowError(IDS_OPEN_OPTION_FAILED);
    return key.Result();
  }
  const LONG result =
      key.WriteText(OPT_OPERATOR_TEL, m_pLines[static_cast<std::size_t>(line)].strAddress);
  if (result != ERROR_SUCCESS) ShowError(IDS_SAVE_OPERATOR_FAILED);
  return result;
}

void CTAPILine::ShowError(UINT textId) {
  MessageBoxFromIds(m_ui, GetMainFrame(), textId, MB_ICONHAND);
}

// Clears the state of a line. The lists are emptied, not freed, and may still be null before
// OpenLine has made them. With keepIdentity the handle stays as well, so a caller that has lost
// the line must clear it itself.
void CTAPILine::ResetLineRecord(LINERECORD& record, BOOL keepIdentity) {
  record.dwLampState = LINECALLSTATE_IDLE;
  record.dwForwardState = 0;
  record.bLocked = 0;
  record.dwVoiceMailCount = 0;
  record.forwardType = 0;
  record.vacantMsgNumber = 0;
  record.strForwardDest.clear();
  record.strVacantMsg.clear();
  if (record.pCallList) record.pCallList->RemoveAll();
  if (record.pXferQueue) record.pXferQueue->RemoveAll();
  if (keepIdentity) return;
  record.hLine = 0;
  record.bGroupMember = 0;
  record.devType = 0;
  record.dtdsKey = 0;
  record.bNamedFromTable = 0;
  record.strAddress.clear();
  record.strLineName.clear();
  record.strNote.clear();
}

// Returns m_nLineEnd, not -1, when nothing matches, so callers test the result with IsValidLine.
int CTAPILine::FindLineByHandle(HLINE hLine) const {
  // 0 is no handle: it must not find the lines that were never opened.
  if (hLine != 0 && m_nFirstLine >= 0) {
    for (DWORD line = static_cast<DWORD>(m_nFirstLine); line < m_pLines.size(); ++line)
      if (m_pLines[line].hLine == hLine) return static_cast<int>(line);
  }
  return static_cast<int>(m_nLineEnd);
}

int CTAPILine::GetEventDescriptor() const {
  int fd = -1;
  return m_hLineApp && lineGetEventDescriptor(m_hLineApp, &fd) == 0 ? fd : -1;
}

LONG CTAPILine::DispatchEvents() {
  if (!m_hLineApp) return LINEERR_INVALAPPHANDLE;
  const LONG result = lineDispatchEvents(m_hLineApp);
  ReadPendingOrigins();
  return result;
}

const char* CTAPILine::MessageName(DWORD message) {
  switch (message) {
    case LINE_ADDRESSSTATE: return "LINE_ADDRESSSTATE";
    case LINE_CALLINFO: return "LINE_CALLINFO";
    case LINE_CALLSTATE: return "LINE_CALLSTATE";
    case LINE_CLOSE: return "LINE_CLOSE";
    case LINE_DEVSPECIFIC: return "LINE_DEVSPECIFIC";
    case LINE_LINEDEVSTATE: return "LINE_LINEDEVSTATE";
    case LINE_REPLY: return "LINE_REPLY";
    default: return nullptr;
  }
}

void CTAPILine::LineCallback(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance,
                             DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR) {
  const char* failed = nullptr;
  CTAPILine* tapi = nullptr;
  IConsoleFrame* frame = GetMainFrame();
  IConsoleView* view = nullptr;
  IConsoleDocument* doc = nullptr;
  if (!frame)
    failed = "[pFrame == NULL]";
  else if (!frame->HasWindow())
    failed = "[!GetSafeHwnd()]";
  else if (!(view = frame->GetActiveView()))
    failed = "[!GetActiveView()]";
  else if (!(doc = view->GetDocument()) || !(tapi = doc->GetTapiLine()))
    failed = "[!pDoc()]";
  if (failed) {
    if (const char* name = MessageName(dwMessage))
      TraceLog("%s %s ignored", failed, name);
    else
      TraceLog("%s line messages ignored", failed);
    return;
  }
  // The lines are opened with their index plus one as the instance (OpenLine).
  const int eventLine =
      dwInstance > 0 && dwInstance <= tapi->m_nLineEnd ? static_cast<int>(dwInstance - 1) : -1;
  switch (dwMessage) {
    case LINE_CLOSE: tapi->HandleLineClose(hDevice); break;
    case LINE_CALLSTATE:
      tapi->HandleCallState(hDevice, static_cast<DWORD>(dwParam1), static_cast<DWORD>(dwParam2),
                            eventLine);
      break;
    case LINE_CALLINFO:
      tapi->HandleCallInfo(hDevice, static_cast<DWORD>(dwParam1), eventLine);
      break;
    case LINE_REPLY:
      tapi->HandleLineReply(static_cast<LONG>(dwParam1), static_cast<LONG>(dwParam2));
      break;
    case LINE_ADDRESSSTATE:
      tapi->HandleAddressState(hDevice, static_cast<DWORD>(dwParam1), static_cast<DWORD>(dwParam2));
      break;
    case LINE_LINEDEVSTATE: tapi->HandleLineDevState(hDevice, static_cast<DWORD>(dwParam1)); break;
    default: break;
  }
}

void CTAPILine::HandleLineClose(HLINE hLine) {
  const int line = FindLineByHandle(hLine);
  if (!IsValidLine(line)) return;
  IConsoleFrame* frame = GetMainFrame();
  // Losing the operator line ends here with the helper asked for; the record and the count stay as
  // they are.
  if (line == m_nOperatorLine) {
    MessageBoxFromIds(m_ui, frame, IDS_OPERATOR_LINE_CLOSED, MB_ICONHAND);
    if (frame) frame->PostMessage(WMUSER_START_HELPER, 1, 0);
    return;
  }
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  // Stays valid past the reset below, because that keeps the identity and with it the address.
  const char* address = record.strAddress.c_str();
  TraceLog("[Line State Alert] %s - ", address);
  if (record.hLine) {
    if (lineClose(record.hLine) != 0)
      TraceLog("[Line State Alert] %s - lineClose failed, but line unavail", address);
    else
      TraceLog("[Line State Alert] %s - closed", address);
  }
  // The reset makes the lamp idle and keeps the handle, so both are set after it. With the handle
  // at 0, a second close message for this line finds nothing and cannot lower the count twice.
  ResetLineRecord(record, TRUE);
  record.hLine = 0;
  record.dwLampState = LINE_LAMP_CLOSED;
  if (frame) frame->PostMessage(WMUSER_CALL_STATE, 0, line);
  if (--m_nLinesInService == 0) {
    MessageBoxFromIds(m_ui, frame, IDS_NO_LINE_LEFT, MB_ICONHAND);
    if (frame) frame->PostMessage(WMUSER_START_HELPER, 1, 0);
  }
}

int CTAPILine::ShutDown(int) {
  if (!m_hLineApp) return 0;
  lineShutdown(m_hLineApp);
  TraceLog("[CTAPILine::ShutDown] TAPI lineShutdown sent");
  return 0;
}

void CTAPILine::ReportLineError(const char* function, LONG result) {
  // The reply timeout is Console's own result, no LINEERR_ code.
  const char* name =
      result == KTR_REPLY_TIMEOUT ? "LINEERR_REPLYTIMEOUT" : tapi::LineErrorName(result);
  TraceLog("%s returned %s", function, name ? name : "Unknown Error");
}
