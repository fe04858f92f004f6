// Instant messages between consoles and stations: registering, sending and taking one.
#include <algorithm>
#include <cstring>

#include "console/dev_specific.h"
#include "console/helpers.h"
#include "console/string_ids.h"
#include "console/trace_log.h"

namespace {

constexpr std::size_t kStationField = 4;
// Offset of the text in a received block; a sent request is also sized as the text plus this
// number.
constexpr std::size_t kIMTextAt = 7;
constexpr std::size_t kIMTextLimit = 200;

}  // namespace

// Returns 0 once the exchange confirms the registration. Each failure shows a message first, then
// returns 1 or the result of the status read.
int CTAPILine::ReqDevSpecificIMLogin(char option) {
  const std::string& address = OperatorAddress();
  if (address.empty()) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_LOGIN_NO_ADDRESS, MB_ICONHAND);
    return 1;
  }
  // The busy object lives until the method returns, so it spans both the request and the reading
  // of its answer.
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  const auto params = VRXParams(std::string{'y', option}, address, 10);
  if (!params || SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) != 0) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_LOGIN_FAILED, MB_ICONHAND);
    return 1;
  }
  const LONG result = WaitForDevSpecificFlag(KDF_FLAG_VL_REGISTER);
  if (result == 0) {
    TraceLog("[CTAPILine::ReqDevSpecificIMLogin] succeeded");
    return 0;
  }
  MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_LOGIN_REFUSED, MB_ICONHAND);
  return static_cast<int>(result);
}

// Reads the operator line's status once, without a loop. The answer is turned round: a nonzero
// KSP_AS_RESULT in the block gives 0 for success, while a missing header, another flag or a zero
// result gives 1. A failed read returns its own code.
LONG CTAPILine::WaitForDevSpecificFlag(DWORD expectedFlag) {
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  if (!status.HasHeader() || status.DataFlag() != expectedFlag) return 1;
  return status.HeaderDword(KSP_AS_RESULT) != 0 ? 0 : 1;
}

// A nonzero station is written as '2' and a four-character field filled up with 'e': station 42
// begins the request with "z242ee". Station 0 sends '1' with no field, so it begins with "z1".
int CTAPILine::ReqDevSpecificIMSend(WORD station, const std::string& text) {
  std::string params{'z'};
  if (station != 0) {
    std::string field = std::to_string(station);
    field.resize(std::max(field.size(), kStationField), 'e');
    params += '2' + field.substr(0, kStationField);
  } else {
    params += '1';
  }
  if (text.empty()) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_EMPTY, MB_ICONHAND);
    return 1;
  }
  // Longer texts would not fit the block KESTREL takes.
  if (text.size() > VRX_IM_TEXT_MAX) {
    TraceLog("[CTAPILine::ReqDevSpecificIMSend] a text of %zu characters is too long; not sent",
             text.size());
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_SEND_FAILED, MB_ICONHAND);
    return 1;
  }
  // The text follows a prefix of six or two characters, and the resize below brings both forms to
  // the same length. For "hi" that is nine bytes: one closing zero after "z242ee", five after
  // "z1".
  params += text;
  TraceLog("[CTAPILine::ReqDevSpecificIMSend] %s", params.c_str());
  // Zero-filled to the length the exchange expects: the text, its zero and the padding.
  params.resize(text.size() + kIMTextAt, '\0');
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  if (SendRequest(m_nOperatorLine, params, VRX_NORMAL_WAIT) != 0) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_SEND_FAILED, MB_ICONHAND);
    return 1;
  }
  const LONG result = WaitForDevSpecificFlag(KDF_FLAG_IM_RESPONSE);
  if (result != 0) MessageBoxFromIds(m_ui, GetMainFrame(), IDS_IM_NOT_DELIVERED, MB_ICONHAND);
  return static_cast<int>(result);
}

// Uses the status handed in, or reads one when given is null. It returns 1 for a shown message as
// well as for a block without one, so the result does not tell whether a message arrived; other
// values come from a failed read.
LONG CTAPILine::ProcDevSpecificIMRcvd(CAddressStatus* given) {
  // Declared at this level because given may point to it until the method ends.
  CAddressStatus own;
  if (!given) {
    if (const LONG result = ReadLineStatus(m_nOperatorLine, own); result != 0) return result;
    given = &own;
  }
  const CAddressStatus& status = *given;
  if (!status.HasHeader() || status.DataFlag() != KDF_FLAG_IM_EVENT) return 1;
  const DWORD size = std::min(status.BlockSize(), KSP_IM_BLOCK);
  // The sender and length bytes sit at indexes 1 to 6, so a shorter block is turned away before
  // they are read.
  if (size < kIMTextAt) {
    TraceLog("[CTAPILine::ProcDevSpecificIMRcvd] a block of %u bytes has no message", size);
    return 1;
  }
  const BYTE* block = status.Block();
  // The length is stored high byte first: bytes 1 and 44 declare 300 characters, which the next
  // step cuts to 199, or to what the block holds after its first seven bytes if that is less.
  const std::size_t declared = std::size_t{block[5]} * 256 + block[6];
  const std::size_t length = std::min(
      {declared < kIMTextLimit ? declared : kIMTextLimit - 1, std::size_t{size} - kIMTextAt});
  const char* start = reinterpret_cast<const char*>(block) + kIMTextAt;
  // strnlen ends the text at its first zero and stays within length when there is none.
  const std::string text(start, strnlen(start, length));
  if (text.empty()) {
    TraceLog("[CTAPILine::ProcDevSpecificIMRcvd] null received");
    return 1;
  }
  TraceLog("[CTAPILine::ProcDevSpecificIMRcvd] %s", text.c_str());
  std::string sender;
  // The sender's digits are plain values, not characters, and the first byte above 9 ends them: 1,
  // 0, 2, 14 gives "102".
  for (int i = 1; i <= 4 && block[i] <= 9; ++i) sender.push_back(static_cast<char>('0' + block[i]));
  const std::string message = "[" + sender + "] " + text;
  TraceLog("[CTAPILine::ProcDevSpecificIMRcvd]%s", message.c_str());
  // The Send Message dialog's history shows it when the dialog is open.
  if (!m_pDoc || !m_pDoc->OnInstantMessageReceived(message)) m_ui.AddReceivedMessage(message);
  return 1;
}
