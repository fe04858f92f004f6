// The exchange's programming service and system tables: login, key programs, speed dials,
// station information, DID and CLI downloads.
#include <algorithm>
#include <vector>

#include "blf_support.h"
#include "console/blf_devices.h"
#include "console/db_session.h"
#include "console/dev_specific.h"
#include "console/helpers.h"
#include "console/speed_dials.h"
#include "console/string_ids.h"
#include "console/trace_log.h"

namespace {

// A login is sent only with a passcode of exactly this length.
constexpr std::size_t kPasscodeLength = 4;
// Pages are asked for by number, 0 to 4.
constexpr int kKeyPages = 5;
// Both ends belong to the range; keys of other types are passed over.
constexpr BYTE kKeyTypeFirst = 200, kKeyTypeLast = 201;

// Wipes a request that carried the passcode before its memory is given back.
void Wipe(std::string& text) {
  // Volatile keeps the compiler from dropping writes to memory that is about to be freed.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
}

}  // namespace

// Logs in with the stored passcode, asking the operator for one when its length is wrong. Returns
// 0 and sets m_bLoggedIn on success, otherwise 1.
int CTAPILine::ReqDevSpecificLogin() {
  std::string passcode = ReadStationPassword();
  if (passcode.size() != kPasscodeLength) {
    Wipe(passcode);
    if (m_ui.StationPassword() != IDOK) {
      MessageBoxFromIds(m_ui, GetMainFrame(), IDS_PASSCODE_REQUIRED, MB_ICONEXCLAMATION);
      return 1;
    }
    // The passcode is read from the registry again, so the dialog must have stored it before it
    // returns IDOK. If the length is still wrong, no request is sent and the login fails.
    passcode = ReadStationPassword();
  }
  LONG result = 1;
  if (passcode.size() == kPasscodeLength) {
    // The request is the letter, the four characters and a closing zero: 6 bytes.
    std::string params = "X" + passcode + '\0';
    // The reply is read from the operator's status: no unsolicited read may take it.
    CDevSpecificBusy busy(*this, m_nOperatorLine);
    // The reply is read here, while busy is still in scope.
    if (SendRequest(m_nOperatorLine, params, VRX_NORMAL_WAIT) == 0) result = ProcDevSpecificLogin();
    Wipe(params);
  }
  // The request and the passcode are separate copies, and each needs its own wipe.
  Wipe(passcode);
  if (result == 0) {
    m_bLoggedIn = 1;
    return 0;
  }
  // The system value decides only whether the operator is warned; the login has failed either way.
  if (ReadSystemDword(SYS_COFRA_FEATURE) != 0) m_ui.Warning(IDS_LOGIN_WARNING);
  return 1;
}

// Success is known from the data flag in the operator line's status. A status that cannot be read
// gives its own error code, another flag gives 1.
LONG CTAPILine::ProcDevSpecificLogin() {
  TraceLog("[CTAPILine::ProcDevSpecificLogin] login response delivered");
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  return status.DataFlag() == KDF_FLAG_LOGIN ? 0 : 1;
}

// Logs in on first need and relies on m_bLoggedIn afterwards. failureLine is the trace text for
// the request that needed the login.
bool CTAPILine::EnsureLoggedIn(const char* failureLine) {
  if (m_bLoggedIn) return true;
  if (ReqDevSpecificLogin() != 0) {
    TraceLog("%s", failureLine);
    return false;
  }
  return true;
}

// Reads the key pages one by one. A page whose request fails is skipped, and the result is 0 once
// one request has succeeded, whatever ProcDevSpecificKeyProgram made of the reply.
int CTAPILine::ReqDevSpecificKeyProgram() {
  if (!EnsureLoggedIn("[CTAPILine::ReqDevSpecificKeyProgram] confira login failed")) return 1;
  bool anyRead = false;
  for (int page = 0; page < kKeyPages; ++page) {
    // The page goes out as a raw byte behind the letter, so page 0 puts a zero byte inside the
    // string; building it from a C string would cut it off.
    const auto params = VRXParams(std::string{'a', static_cast<char>(page)}, OperatorAddress(), 20);
    if (!params) return 1;
    // Taken anew for each page and held until its reply has been processed.
    CDevSpecificBusy busy(*this, m_nOperatorLine);
    if (SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) != 0) {
      TraceLog("[CTAPILine::ReqDevSpecificKeyProgram] failed to read key program (%u)", page);
      continue;
    }
    anyRead = true;
    ProcDevSpecificKeyProgram();
  }
  return anyRead ? 0 : 1;
}

// Takes the key type of each listed station into its line. The reply comes in two layouts, told
// apart by the data flag.
LONG CTAPILine::ProcDevSpecificKeyProgram() {
  TraceLog("[CTAPILine::ProcDevSpecificKeyProgram] key program response delivered");
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  const DWORD flag = status.DataFlag();
  // An unknown flag also gets the older size here, but the check below refuses it before a record
  // is read.
  const DWORD size = flag == KDF_FLAG_KEYPROG_V2 ? KSP_KEYPROG_V2_RECORD : KSP_KEYPROG_RECORD;
  const DWORD count = status.HeaderDword(KSP_AS_KEYPROG_COUNT);
  // The count comes from the reply, so it must fit the block before Record may be used.
  if ((flag != KDF_FLAG_KEYPROG && flag != KDF_FLAG_KEYPROG_V2) ||
      !status.HasRecords(count, size)) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_KEYPROG_FAILED, MB_ICONEXCLAMATION);
    return 1;
  }
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, size);
    const BYTE keyType = record[12];
    // Skipped records leave the line's dtdsKey as it was.
    if (keyType < kKeyTypeFirst || keyType > kKeyTypeLast) continue;
    const std::string station = VRXFieldText(record, 8, 4);
    // The name starts at 14 in both layouts; the newer one widens it from 11 to 16 characters.
    const std::string name = VRXFieldText(record, 14, flag == KDF_FLAG_KEYPROG_V2 ? 16 : 11);
    TraceLog("[key %u] tel=%s, name='%s'", record[1], station.c_str(), name.c_str());
    const int line = blf_support::FindLineByAddress(this, station);
    // A negative index means that no line has this address, and the record has no further effect.
    if (line >= 0) m_pLines[static_cast<std::size_t>(line)].dtdsKey = keyType;
  }
  return 0;
}

// Brings downloaded name and number pairs into the lamps and the speed dial list. Does nothing
// until both exist.
void CTAPILine::ApplySpeedDials(BYTE kind,
                                const std::vector<std::pair<std::string, std::string>>& dials) {
  if (!m_pBLFDevices || !m_pSpeedDials) return;
  // This has to run before the loop, which hands the same kind out again to the downloaded
  // numbers.
  m_pBLFDevices->UpdateSpeedDialKind(kind, BLF_LAMP_LINE);
  for (const auto& [name, number] : dials) {
    if (number.empty()) continue;
    // The number identifies a dial; its name may differ from the exchange's.
    CSpeedDialRecord* found = m_pSpeedDials->FindByTel(number);
    if (!found) {
      m_pBLFDevices->AddNewSpeedDial(nullptr, number, name, std::string(), kind, FALSE);
      continue;
    }
    // The operator's own name for the lamp stays.
    const std::string shown = found->strName.empty() ? name : found->strName;
    // A group member is edited where it stands; another known record goes through AddNewSpeedDial
    // with its old record. Both keep their note.
    if (found->bGroupMember)
      m_pBLFDevices->EditSpeedDial(found, number, shown, found->strNote, kind, TRUE);
    else
      m_pBLFDevices->AddNewSpeedDial(found, number, shown, found->strNote, kind, FALSE);
  }
}

// Needs a login first. Returns 0 or 1, so a TAPI error code from reading the reply does not reach
// the caller.
int CTAPILine::ReqDevSpecificStationSpeedDial() {
  if (!EnsureLoggedIn("[CTAPILine::ReqDevSpecificStationSpeedDial] confira login failed")) return 1;
  const auto params = VRXParams("K", OperatorAddress(), 20);
  if (!params) return 1;
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  if (SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) != 0) {
    TraceLog("[CTAPILine::ReqDevSpecificStationSpeedDial] failed to read station speed dials");
    return 1;
  }
  return ProcDevSpecificStationSpeedDial() == 0 ? 0 : 1;
}

// Checks the reply, collects its dials and applies them in one pass. A refused reply shows a
// message and leaves the present dials alone.
LONG CTAPILine::ProcDevSpecificStationSpeedDial() {
  TraceLog("[CTAPILine::ProcDevSpecificStationSpeedDial] station speed dial response delivered");
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  const DWORD flag = status.DataFlag();
  const bool v2 = flag == KDF_FLAG_STN_SPDDIAL_V2;
  const DWORD size = v2 ? KSP_STN_SPDDIAL_V2_RECORD : KSP_STN_SPDDIAL_RECORD;
  const DWORD count = status.HeaderDword(KSP_AS_STN_SPDDIAL_COUNT);
  if ((flag != KDF_FLAG_STN_SPDDIAL && !v2) || !status.HasRecords(count, size)) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_STN_SPDDIAL_FAILED, MB_ICONEXCLAMATION);
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> dials;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, size);
    // The number follows straight after the name: 1 + 11 = 12 in the older layout, 2 + 16 = 18 in
    // the newer. A change to a name's place or width must move the number too.
    dials.emplace_back(VRXFieldText(record, v2 ? 2 : 1, v2 ? 16 : 11),
                       BcdToDialString(record + (v2 ? 18 : 12), 7));
  }
  ApplySpeedDials(BLF_LAMP_SPEED, dials);
  return 0;
}

// Unlike the station's own dials, the system table is requested without a login and with the
// longer wait.
int CTAPILine::ReqDevSpecificSystemSpeedDial() {
  const auto params = VRXParams("s", OperatorAddress(), 20);
  if (!params) return 1;
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  if (SendRequest(m_nOperatorLine, *params, VRX_LONG_WAIT) != 0) {
    TraceLog("[CTAPILine::ReqDevSpecificSystemSpeedDial] failed to read system speed dials");
    return 1;
  }
  return ProcDevSpecificSystemSpeedDial() == 0 ? 0 : 1;
}

LONG CTAPILine::ProcDevSpecificSystemSpeedDial() {
  TraceLog("[CTAPILine::ProcDevSpecificSystemSpeedDial] system speed dial response delivered");
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  const DWORD count = status.HeaderDword(KSP_AS_SPDDIAL_COUNT);
  // Only one layout is known here, so a single flag and record size are accepted.
  if (status.DataFlag() != KDF_FLAG_SPDDIAL_DOWNLOAD ||
      !status.HasRecords(count, KSP_SPDDIAL_RECORD)) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_SYS_SPDDIAL_FAILED, MB_ICONEXCLAMATION);
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> dials;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, KSP_SPDDIAL_RECORD);
    // The name takes 11 characters from 4, so the number starts at 15. It is read as text, not as
    // BCD like the station dials.
    dials.emplace_back(VRXFieldText(record, 4, 11), VRXFieldText(record, 15, 28));
  }
  ApplySpeedDials(BLF_LAMP_SYSTEM_SPEED, dials);
  return 0;
}

std::string CTAPILine::ReqDevSpecificStationInfo(int line, const std::string& station) {
  if (!EnsureLoggedIn("[CTAPILine::ReqDevSpecificStationInfo] confira login failed")) return {};
  std::string number = station;
  if (number.empty() && IsValidLine(line))
    number = m_pLines[static_cast<std::size_t>(line)].strAddress;
  else
    line = FindLineByTel(number);
  // Also catches a number that belongs to no line.
  if (!IsValidLine(line)) return {};
  const auto params = VRXParams("Y", number, 20);
  if (!params) return {};
  // The reply lands in that station's own status, which the guard covers as well.
  CDevSpecificBusy busy(*this, line);
  // Sent on the station's line, not the operator's, so the reply must be read from that same line.
  if (SendRequest(line, *params, VRX_NORMAL_WAIT) != 0) {
    TraceLog("[CTAPILine::ReqDevSpecificStationInfo] failed to read station information");
    return {};
  }
  return ProcDevSpecificStationInfo(line);
}

// Expects a line that passed IsValidLine, because the failure message uses it as an index.
std::string CTAPILine::ProcDevSpecificStationInfo(int line) {
  TraceLog("[CTAPILine::ProcDevSpecificStationInfo] station info response delivered");
  CAddressStatus status;
  if (ReadLineStatus(line, status) != 0) return {};
  const DWORD flag = status.DataFlag();
  // The reply is one block, not a list, so the size check asks for a single record.
  if (flag == KDF_FLAG_STN_INFO && status.HasRecords(1, KSP_STN_INFO_BLOCK))
    return VRXFieldText(status.Block(), 13, 11);
  // The newer block holds a wider field one byte further on.
  if (flag == KDF_FLAG_STN_INFO_V2 && status.HasRecords(1, KSP_STN_INFO_V2_BLOCK))
    return VRXFieldText(status.Block(), 14, 16);
  ShowFormatted(IDS_STN_INFO_FAILED, m_pLines[static_cast<std::size_t>(line)].strAddress,
                MB_ICONEXCLAMATION);
  return {};
}

// Returns the result of ProcDevSpecificDID unchanged, so callers may see a TAPI error code as well
// as 0 or 1.
LONG CTAPILine::ReqDevSpecificDID() {
  const auto params = VRXParams("D", OperatorAddress(), 10);
  if (!params) return 1;
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  if (SendRequest(m_nOperatorLine, *params, VRX_LONG_WAIT) != 0) {
    TraceLog("[CTAPILine::ReqDevSpecificDID] failed to read the system DID table");
    return 1;
  }
  return ProcDevSpecificDID();
}

LONG CTAPILine::ProcDevSpecificDID() {
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  const DWORD count = status.HeaderDword(KSP_AS_DID_COUNT);
  if (status.DataFlag() != KDF_FLAG_DID_DOWNLOAD || !status.HasRecords(count, KSP_DID_RECORD)) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_DID_FAILED, MB_ICONEXCLAMATION);
    return 1;
  }
  TraceLog("[CTAPILine::ProcDevSpecificDID] DID response delivered %d", static_cast<int>(count));
  // Emptied only after the reply has passed its checks; a failed download keeps the old list.
  m_DIDList.RemoveAll();
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, KSP_DID_RECORD);
    auto item = std::make_unique<CDIDItem>();
    // The number fills the first 16 bytes and the name the 11 after them.
    item->strNumber = VRXFieldText(record, 0, 16);
    item->strName = VRXFieldText(record, 16, 11);
    m_DIDList.AddUnique(item);
  }
  return 0;
}

// Requested without a login. The reply replaces both the CLI table in the database and the list in
// memory.
LONG CTAPILine::ReqDevSpecificCLI() {
  const auto params = VRXParams("E", OperatorAddress(), 10);
  if (!params) return 1;
  CDevSpecificBusy busy(*this, m_nOperatorLine);
  if (SendRequest(m_nOperatorLine, *params, VRX_LONG_WAIT) != 0) {
    TraceLog("[CTAPILine::ReqDevSpecificCLI] failed to read the system CLI table");
    return 1;
  }
  return ProcDevSpecificCLI();
}

// Stores the downloaded table in the database first and in m_CLIList last, so that a failure on
// the way changes neither.
LONG CTAPILine::ProcDevSpecificCLI() {
  CAddressStatus status;
  if (const LONG result = ReadLineStatus(m_nOperatorLine, status); result != 0) return result;
  const DWORD count = status.HeaderDword(KSP_AS_CLI_COUNT);
  if (status.DataFlag() != KDF_FLAG_CLI_DOWNLOAD || !status.HasRecords(count, KSP_CLI_RECORD)) {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_CLI_FAILED, MB_ICONEXCLAMATION);
    return 1;
  }
  TraceLog("[CTAPILine::ProcDevSpecificCLI] CLI response delivered");
  CDBSession* config = m_pBLF ? m_pBLF->pConfigSession : nullptr;
  // Gives the 1 that the failing steps below return directly.
  const auto insertFailed = [&] {
    if (GetMainFrame())
      MessageBoxFromIds(m_ui, GetMainFrame(), IDS_CLI_INSERT_FAILED, MB_ICONEXCLAMATION);
    return 1;
  };
  // Covers a missing m_pBLF too, for which config is null.
  if (!blf_support::IsOpen(config)) return insertFailed();
  // The old rows and list stay until the whole new table is in.
  db::Transaction transaction(config->Connection());
  if (FAILED(transaction.Status()) ||
      FAILED(blf_support::Execute(config, "DELETE FROM [CLI]", {}, "[SQL] failed:")))
    return insertFailed();
  // Filled beside m_CLIList, which stays in use until the commit has succeeded.
  CCLIList fresh;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* record = status.Record(i, KSP_CLI_RECORD);
    const std::string pattern = VRXFieldText(record, 0, 14);
    const std::string name = VRXFieldText(record, 14, 16);
    // A row needs both parts; one without a pattern or a name goes to neither the table nor the
    // list.
    if (pattern.empty() || name.empty()) continue;
    if (FAILED(blf_support::Execute(config, "INSERT INTO [CLI] ([info], [name]) VALUES (?, ?)",
                                    {pattern, name}, "[SQL] failed:")))
      return insertFailed();
    fresh.Add(pattern, name);
  }
  if (FAILED(transaction.Commit())) return insertFailed();
  // Must stay behind the commit, or the list could show rows that the table does not have.
  m_CLIList = std::move(fresh);
  return 0;
}

// Reloads from the exchange, not from the rows already in the database.
LONG CTAPILine::ReloadCLITable() { return ReqDevSpecificCLI(); }
