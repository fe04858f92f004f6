/*
 * Handles the device-specific traffic of the TAPI line: it unpacks the provider's block from an
 * address status, sends request blocks and waits for their replies. A request passes from
 * SendRequest through SendDevSpecific into WaitForLineReply, whose loop dispatches events until
 * HandleLineReply has stored the result under the request's id. Waits can nest, so m_waiting works
 * as a stack of open ids and m_replies holds each result until its own wait looks for it.
 */
#include "console/dev_specific.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/helpers.h"
#include "console/trace_log.h"
#include "win/clock.h"

// On failure the header flag is false and the block is empty. On success the header is copied, but
// the records after it are kept only as an offset and size into m_buffer, so they are valid only
// as long as that buffer's content.
bool CAddressStatus::Parse() {
  m_bHeader = false;
  m_dwBlockOffset = m_dwBlockSize = 0;
  const LINEADDRESSSTATUS& status = *m_buffer.As<LINEADDRESSSTATUS>();
  if (status.dwDevSpecificOffset == 0 || status.dwDevSpecificSize == 0) return false;
  // The status states its own used size; capping it by the real buffer keeps the range check below
  // within memory that exists.
  const DWORD used = std::min(status.dwUsedSize, m_buffer.Size());
  // The sum is made in 64 bits. In 32 bits, an offset of 0xFFFFFFF0 plus a size of 0x20 would wrap
  // to 0x10 and look as if it fitted.
  if (status.dwDevSpecificSize < KSP_ADDRESS_STATUS_SIZE ||
      std::uint64_t{status.dwDevSpecificOffset} + status.dwDevSpecificSize > used) {
    TraceLog("[CTAPILine] device-specific status of %u bytes at %u ignored: no whole header",
             status.dwDevSpecificSize, status.dwDevSpecificOffset);
    return false;
  }
  const BYTE* start = m_buffer.As<BYTE>() + status.dwDevSpecificOffset;
  std::copy_n(start, KSP_ADDRESS_STATUS_SIZE, m_header.begin());
  m_dwBlockOffset = status.dwDevSpecificOffset + KSP_ADDRESS_STATUS_SIZE;
  m_dwBlockSize = status.dwDevSpecificSize - KSP_ADDRESS_STATUS_SIZE;
  m_bHeader = true;
  return true;
}

// Copies the bytes because the offset need not be aligned for a DWORD. The offset must leave four
// bytes inside the header.
DWORD CAddressStatus::HeaderDword(int offset) const {
  DWORD value = 0;
  std::memcpy(&value, m_header.data() + offset, sizeof value);
  return value;
}

// A field filled to its full size has no closing null, so the length is bounded by size.
std::string CAddressStatus::HeaderText(int offset, int size) const {
  const char* start = reinterpret_cast<const char*>(m_header.data()) + offset;
  return std::string(start, strnlen(start, static_cast<std::size_t>(size)));
}

// The product needs 64 bits: 0x10000000 records of 32 bytes would come to 0 in 32 bits and pass.
bool CAddressStatus::HasRecords(DWORD count, DWORD size) const {
  return std::uint64_t{count} * size <= m_dwBlockSize;
}

const BYTE* CAddressStatus::Block() const {
  return const_cast<CTapiBuffer&>(m_buffer).As<BYTE>() + m_dwBlockOffset;
}

// Text that is too long is refused, not cut. The closing null counts too: with an area of 10, a
// one-letter head leaves room for 8 characters. The head must not be empty, since the log line
// reads its first character.
std::optional<std::string> VRXParams(const std::string& head, const std::string& text,
                                     std::size_t area) {
  if (head.size() + text.size() + 1 > area) {
    TraceLog("[CTAPILine] '%c' request: \"%s\" is longer than its field; not sent", head[0],
             text.c_str());
    return std::nullopt;
  }
  return head + text + '\0';
}

std::string VRXFieldText(const BYTE* record, int offset, int size) {
  const char* start = reinterpret_cast<const char*>(record) + offset;
  return TrimBlanks(std::string(start, strnlen(start, static_cast<std::size_t>(size))));
}

CDevSpecificBusy::CDevSpecificBusy(CTAPILine& tapi, int line) : m_tapi(tapi), m_nLine(line) {
  m_tapi.SetDevSpecificBusy(m_nLine, TRUE);
}

CDevSpecificBusy::~CDevSpecificBusy() { m_tapi.SetDevSpecificBusy(m_nLine, FALSE); }

int CDevSpecificExchange::RequestSystemSpeedDials() {
  return m_tapi.ReqDevSpecificSystemSpeedDial();
}
int CDevSpecificExchange::RequestStationSpeedDials() {
  return m_tapi.ReqDevSpecificStationSpeedDial();
}
int CDevSpecificExchange::RequestKeyProgram() { return m_tapi.ReqDevSpecificKeyProgram(); }
int CDevSpecificExchange::RequestStationGroupInfo(const std::string& groupNumber) {
  return m_tapi.ReqDevSpecificStationGroupInfo(groupNumber);
}

// A line is listed once for each TRUE and loses one entry for each FALSE. With two nested
// CDevSpecificBusy guards on one line, it therefore stays busy until the outer guard ends.
void CTAPILine::SetDevSpecificBusy(int line, BOOL busy) {
  if (busy) {
    m_busyLines.push_back(line);
  } else if (auto it = std::find(m_busyLines.begin(), m_busyLines.end(), line);
             it != m_busyLines.end()) {
    m_busyLines.erase(it);
  }
  // The flag stands for the operator's line alone, so it is worked out again after each change of
  // the list.
  m_bDevSpecificBusy = IsDevSpecificBusy(m_nOperatorLine);
}

BOOL CTAPILine::IsDevSpecificBusy(int line) const {
  return std::find(m_busyLines.begin(), m_busyLines.end(), line) != m_busyLines.end();
}

void CTAPILine::SetBLFData(CBLFContext* context, CBLFDevices* devices, CBLFGroups* groups,
                           CSpeedDialList* speedDials) {
  m_pBLF = context;
  m_pBLFDevices = devices;
  m_pBLFGroups = groups;
  m_pSpeedDials = speedDials;
}

HLINE CTAPILine::LineHandle(int line) const {
  return IsValidLine(line) ? m_pLines[static_cast<std::size_t>(line)].hLine : 0;
}

const std::string& CTAPILine::OperatorAddress() const {
  static const std::string kNone;
  return IsValidLine(m_nOperatorLine)
             ? m_pLines[static_cast<std::size_t>(m_nOperatorLine)].strAddress
             : kNone;
}

// Returns 0 once the provider has answered with success, and -1 when the handle or the length
// rules out sending. Otherwise the result is the failed call's error or the reply's own code,
// which is also reported. The length limit leaves room for the three prefix bytes.
LONG CTAPILine::SendDevSpecific(HLINE hLine, HCALL hCall, const BYTE* params, DWORD length,
                                DWORD seconds) {
  if (!hLine) return -1;
  if (length == 0 || length > VRX_REQUEST_SIZE - 3) {
    TraceLog("[Device Specific Parameter] a request of %u bytes does not fit; not sent", length);
    return -1;
  }
  std::array<BYTE, VRX_REQUEST_SIZE> block{};
  std::memcpy(block.data(), KSP_DS_PREFIX, 3);
  std::memcpy(block.data() + 3, params, length);
  const LONG request = lineDevSpecific(hLine, 0, hCall, block.data(), length + 3);
  m_nPendingRequest = request;
  // The login's passcode never reaches the log: its text ends after the letter.
  const std::size_t shown = params[0] == KSP_DS_LOGIN ? 4 : length + 3;
  const char* text = reinterpret_cast<const char*>(block.data());
  TraceLog("[Device Specific Parameter] %s, size = %d",
           std::string(text, strnlen(text, shown)).c_str(), static_cast<int>(length + 3));
  // A cancel is sent by a wait that has just timed out. Waiting for its reply as well could time
  // out in turn and send another cancel.
  if (params[0] == KSP_DS_CANCEL_PENDING) return request;
  LONG result = request;
  if (request >= 0) {
    result = WaitForLineReply(request, seconds, hLine);
    if (result == 0) return 0;
  }
  ReportLineError("lineDevSpecific", result);
  return result;
}

LONG CTAPILine::SendRequest(int line, const std::string& params, DWORD seconds) {
  return SendDevSpecific(LineHandle(line), 0, reinterpret_cast<const BYTE*>(params.data()),
                         static_cast<DWORD>(params.size()), seconds);
}

// A result is stored only for an id that some wait still holds. A time-out under another id goes
// to the innermost wait, the last one in m_waiting.
void CTAPILine::HandleLineReply(LONG requestId, LONG result) {
  if (requestId > 0 &&
      std::find(m_waiting.begin(), m_waiting.end(), requestId) != m_waiting.end()) {
    m_replies[requestId] = result;
    return;
  }
  if (result == KTR_REPLY_TIMEOUT && !m_waiting.empty()) {
    m_replies[m_waiting.back()] = result;
    return;
  }
  // Among them the late reply of a request whose wait timed out.
  DropLateReply(requestId);
  TraceLog("[HandleLineReply] Unknown line reply");
}

// Zero seconds means no time limit. An id of zero or less is no pending request but already a
// result, and is returned at once. Events dispatched in the loop may start a further wait, which
// ends before this one goes on; a reply for this id that arrives meanwhile stays in m_replies.
LONG CTAPILine::WaitForLineReply(LONG requestId, DWORD seconds, HLINE cancelLine) {
  if (requestId <= 0) return requestId;
  m_bReplyArrived = 0;
  // The windows' events run inside a wait only once the start is over: until call processing
  // starts, the views' first updates run one after another, never inside each other's waits.
  const bool windows = m_bCallProcessing != 0;
  // Only the outermost wait tells the windows, so nested waits do not end its state early. Both
  // conditions are read once, which keeps the begin and end calls paired even if call processing
  // starts during the wait.
  const bool outermost = m_waiting.empty();
  m_waiting.push_back(requestId);
  if (outermost && windows) m_ui.BeginReplyWait();
  const DWORD start = GetTickCount();
  LONG result = KTR_REPLY_TIMEOUT;
  for (;;) {
    // Looked up before the time check, so a reply that came in during the last turn still counts.
    if (auto it = m_replies.find(requestId); it != m_replies.end()) {
      result = it->second;
      m_replies.erase(it);
      break;
    }
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms.
    const DWORD elapsed = GetTickCount() - start;
    if (seconds > 0 && elapsed >= seconds * 1000) break;
    // The last turn is cut to the time left: with 5 seconds allowed and 4970 ms gone, it lasts at
    // most 30 ms.
    const DWORD turn =
        seconds > 0 ? std::min(VRX_WAIT_TURN_MS, seconds * 1000 - elapsed) : VRX_WAIT_TURN_MS;
    // The windows' loop dispatches the session's events as they come; without windows, or
    // before their loop watches the session, they are waited for here.
    if (!windows || !m_ui.ProcessWindowEvents(turn)) lineWaitForEvents(m_hLineApp, turn);
    DispatchEvents();
  }
  m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), requestId));
  m_bReplyArrived = 1;
  m_nPendingRequest = result;
  if (result == KTR_REPLY_TIMEOUT) {
    TraceLog("[HandleLineReply] line reply time out");
    m_lateRequests.emplace(requestId, nullptr);
    // The provider abandons the request still pending on that line; the time-out stays the
    // result whatever the cancel answers.
    static constexpr BYTE kCancel[] = {KSP_DS_CANCEL_PENDING, 0};
    const HLINE line = cancelLine ? cancelLine : LineHandle(m_nOperatorLine);
    SendDevSpecific(line, 0, kCancel, sizeof kCancel, VRX_NORMAL_WAIT);
    // Sending the cancel put its own request id in this field, so the time-out is written again.
    m_nPendingRequest = result;
  }
  if (outermost && windows) m_ui.EndReplyWait();
  return result;
}

LONG CTAPILine::WaitForRequest(LONG requestId, DWORD seconds) {
  const LONG result = WaitForLineReply(requestId, seconds);
  if (result == KTR_REPLY_TIMEOUT) ReportLineError("WaitForLineReply", result);
  return result;
}

// Without a main frame nothing is shown and 0 is returned. If the text cannot be loaded, the
// message box gets the id itself and the argument is left out.
int CTAPILine::ShowFormatted(UINT textId, const std::string& arg, UINT type) {
  if (!GetMainFrame()) return 0;
  // The argument is put in place of the first %s: text from outside never acts as a format.
  std::string text = m_ui.LoadString(textId);
  if (text.empty()) return m_ui.MessageBox(textId, type);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return m_ui.MessageBox(text, type);
}

// The message is dropped silently when the frame or the view does not exist.
void CTAPILine::PostToView(ConsoleView view, UINT message, WPARAM wParam, LPARAM lParam) {
  IConsoleFrame* frame = GetMainFrame();
  if (!frame) return;
  if (IConsoleView* target = frame->FindView(view)) target->PostMessage(message, wParam, lParam);
}
