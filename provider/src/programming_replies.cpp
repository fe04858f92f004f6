// Answers of the exchange's programming service: the login and the station's information, key
// programs, speed dials, programmed messages, dispatch conference groups and executive status.
// Each is stored in the requesting line as a data block and completes its request; segmented
// answers are collected in the line handler's buffers until their last segment.
#include <algorithm>

#include "link/trace.h"
#include "provider/line_handler.h"

namespace {

// The code tells a line's waiting step which kind of answer came. Both layouts of an answer share
// one code, so a step that waits for key programs gets 82 for the first or the second layout.
constexpr KSPReplyCode kReplyLogin = 80;
constexpr KSPReplyCode kReplyStationInfo = 81;
constexpr KSPReplyCode kReplyKeyPrograms = 82;
constexpr KSPReplyCode kReplySpeedDials = 83;
constexpr KSPReplyCode kReplyMessages = 84;
constexpr KSPReplyCode kReplyDispatchGroups = 85;
constexpr KSPReplyCode kReplyExecStatus = 86;
// Update results 0 to 14 become codes 100 to 114, and what falls outside that range becomes 120.
constexpr KSPReplyCode kReplyUpdateBase = 100;
constexpr KSPReplyCode kReplyUpdateUnknown = 120;
constexpr int kLastUpdateResult = 14;

// Segment markers: 0 announces more to come and 0xE0 ends the answer. CollectSegment stores
// nothing for other values.
constexpr int kMoreSegments = 0;
constexpr int kLastSegment = 0xE0;

// Login reply bytes of the station's programming state.
constexpr std::size_t kLoginBinCount = 5;
// Byte offsets into the zero-padded reply. The key modules start at byte 9 and take one byte for
// each element of m_bKeyModule.
constexpr std::size_t kLoginDispatchGroups = 7;
constexpr std::size_t kLoginBossPhone = 8;
constexpr std::size_t kLoginKeyModules = 9;

}  // namespace

// A refused login completes the request with the same code as an accepted one, so the code alone
// does not tell them apart. The return value 0 means no line has this number.
int KSPLineHandler::ProcessConfiraLoginRSEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const std::vector<BYTE>& body = event.m_vecBody;
  const std::string numberText = line->GetDeviceNumber();
  const char* number = numberText.c_str();
  // An empty body counts as a refusal, and testing for it first keeps body[0] from being read out
  // of range.
  if (body.empty() || body[0] != 0) {
    KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraLoginRSEvent - Login Fail[Line - %s]", number);
  } else {
    KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraLoginRSEvent - Login Success[Line - %s]",
             number);
    // Bytes the reply does not carry read as 0.
    std::array<BYTE, KSP_LOGIN_BLOCK> reply{};
    // The copy stops at the shorter of the two lengths. A body of 6 bytes still sets the speed bin
    // count from byte 5 and leaves the later fields at 0.
    std::copy_n(body.begin(), std::min<std::size_t>(body.size(), reply.size()), reply.begin());
    line->UpdateStatus([&](KSPStationStatus& status) {
      KSPStationStatus::ConfiraLogin& login = status.m_Login;
      login.m_nPort = event.m_nValue;
      login.m_nSpeedBinCount = reply[kLoginBinCount];
      login.m_bDispatchConfGroup = reply[kLoginDispatchGroups] != 0 ? 1 : 0;
      login.m_nBossPhone = reply[kLoginBossPhone];
      // Module 0 comes from byte 9, module 1 from byte 10 and so on. The index is not checked, so
      // KSP_LOGIN_BLOCK must cover 9 plus the size of the array.
      for (std::size_t i = 0; i < login.m_bKeyModule.size(); ++i) {
        login.m_bKeyModule[i] = reply[kLoginKeyModules + i] != 0 ? 1 : 0;
      }
      login.m_bLoggedIn = 1;
    });
    // The status and the data block are both written before CompleteRequest, so the step it runs
    // finds the new login in place.
    KSPAddressData data(KDF_FLAG_LOGIN);
    data.SetBlock(reply.data(), reply.size(), KSP_LOGIN_BLOCK);
    line->PutAddressData(std::move(data), true);
  }
  CompleteRequest(kReplyLogin, line->GetDeviceNumber(), std::string());
  return 1;
}

// For answers that come in one piece: no segment marker is looked at, and the body goes to the
// line in a block of fixed size. An unknown number returns 0 with nothing stored or completed.
int KSPLineHandler::StoreSingleAnswer(const KSPVRXConfiraInfoDownloadEvent& event, DWORD dataFlag,
                                      DWORD blockSize, KSPReplyCode reply) {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  KSPAddressData data(dataFlag);
  // The list of all statuses uses the same count field, so a single record must state its count of
  // 1.
  if (dataFlag == KDF_FLAG_EXEC_STS) data.SetField(KSP_AS_EXEC_STS_COUNT, 1);
  data.SetBlock(event.m_vecBody.data(), event.m_vecBody.size(), blockSize);
  line->PutAddressData(std::move(data), true);
  CompleteRequest(reply, line->GetDeviceNumber(), std::string());
  return 1;
}

// Gathers an answer over several events. Until the last segment arrives it returns 1 without
// completing anything, so the requesting step stays armed.
int KSPLineHandler::CollectSegment(const KSPVRXConfiraInfoDownloadEvent& event,
                                   KSPSegmentBuffer& buffer, const KSPSegmentedAnswer& answer) {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const std::vector<BYTE>& body = event.m_vecBody;
  const bool first = event.m_nFirstSegment == 1;
  if (event.m_nSegmentMarker == kMoreSegments) {
    // A first segment drops what an earlier answer left behind when its last segment never came.
    if (first) {
      buffer.Restart(body.data(), body.size());
    } else {
      buffer.Append(body.data(), body.size());
    }
    return 1;
  }
  if (event.m_nSegmentMarker != kLastSegment) return 1;
  // An answer of one segment is first and last at once, so older bytes go before it is added. An
  // empty last segment adds nothing and just closes what was collected.
  if (!body.empty()) {
    if (first) buffer.Clear();
    buffer.Append(body.data(), body.size());
  }
  // This is a reference into the buffer, so everything read through it must come before the Clear
  // below.
  const std::vector<BYTE>& bytes = buffer.Bytes();
  // Counts whole records: two and a half records of data give 2, and the half is left out of the
  // block. With a maximum of 5, seven records give 5.
  const DWORD count =
      std::min<DWORD>(static_cast<DWORD>(bytes.size() / answer.recordSize), answer.maxCount);
  KSPAddressData data(answer.dataFlag);
  data.SetField(answer.countOffset, count);
  data.SetBlock(bytes.data(), count * answer.recordSize, count * answer.recordSize);
  const bool keyPrograms =
      answer.dataFlag == KDF_FLAG_KEYPROG || answer.dataFlag == KDF_FLAG_KEYPROG_V2;
  // The page is the first byte of the first record; an empty answer leaves the field unset.
  if (keyPrograms && !bytes.empty()) data.SetField(KSP_AS_KEY_PAGE, bytes[0]);
  line->PutAddressData(std::move(data), true);
  buffer.Clear();
  CompleteRequest(answer.reply, line->GetDeviceNumber(), std::string());
  return 1;
}

int KSPLineHandler::ProcessConfiraStnInfoEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnInfoEvent");
  return StoreSingleAnswer(event, KDF_FLAG_STN_INFO, KSP_STN_INFO_BLOCK, kReplyStationInfo);
}

int KSPLineHandler::ProcessConfiraStnInfoEventForTDXV2(
    const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnInfoEventForTDXV2");
  return StoreSingleAnswer(event, KDF_FLAG_STN_INFO_V2, KSP_STN_INFO_V2_BLOCK, kReplyStationInfo);
}

int KSPLineHandler::ProcessConfiraExecStatusEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraExecStatusEvent");
  return StoreSingleAnswer(event, KDF_FLAG_EXEC_STS, KSP_EXEC_STS_RECORD, kReplyExecStatus);
}

int KSPLineHandler::ProcessConfiraStnKeyProgEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnKeyProgEvent");
  return CollectSegment(
      event, m_Downloads.m_KeyPrograms,
      {KDF_FLAG_KEYPROG, KSP_KEYPROG_RECORD, 99, KSP_AS_KEYPROG_COUNT, kReplyKeyPrograms});
}

// Shares its buffer with the first layout. They differ in data flag and record size, which decides
// how many records the same bytes make.
int KSPLineHandler::ProcessConfiraStnKeyProgEventForTDXV2(
    const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnKeyProgEventForTDXV2");
  return CollectSegment(
      event, m_Downloads.m_KeyPrograms,
      {KDF_FLAG_KEYPROG_V2, KSP_KEYPROG_V2_RECORD, 99, KSP_AS_KEYPROG_COUNT, kReplyKeyPrograms});
}

int KSPLineHandler::ProcessConfiraStnSpdDialEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnSpdDialEvent");
  return CollectSegment(event, m_Downloads.m_StationSpeedDials,
                        {KDF_FLAG_STN_SPDDIAL, KSP_STN_SPDDIAL_RECORD, 50, KSP_AS_STN_SPDDIAL_COUNT,
                         kReplySpeedDials});
}

// Of the second layout, 1632 bytes or more are taken as 50 records: length / 32, at most 50.
int KSPLineHandler::ProcessConfiraStnSpdDialEventForTDXV2(
    const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnSpdDialEventForTDXV2");
  return CollectSegment(event, m_Downloads.m_StationSpeedDials,
                        {KDF_FLAG_STN_SPDDIAL_V2, KSP_STN_SPDDIAL_V2_RECORD, 50,
                         KSP_AS_STN_SPDDIAL_COUNT, kReplySpeedDials});
}

int KSPLineHandler::ProcessConfiraStnPMsgEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraStnPMsgEvent");
  return CollectSegment(event, m_Downloads.m_Messages,
                        {KDF_FLAG_PMSG, KSP_PMSG_RECORD, 20, KSP_AS_PMSG_COUNT, kReplyMessages});
}

int KSPLineHandler::ProcessConfiraDConfGrpEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraDConfGrpEvent");
  return CollectSegment(
      event, m_Downloads.m_DispatchGroups,
      {KDF_FLAG_DCONFGRP, KSP_DCONFGRP_RECORD, 5, KSP_AS_DCONFGRP_COUNT, kReplyDispatchGroups});
}

// Uses the count field and reply code of the single status answer, but its own data flag and up to
// 100 records.
int KSPLineHandler::ProcessConfiraAllExecStsEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraAllExecStsEvent");
  return CollectSegment(
      event, m_Downloads.m_AllExecStatus,
      {KDF_FLAG_ALL_EXEC_STS, KSP_EXEC_STS_RECORD, 100, KSP_AS_EXEC_STS_COUNT, kReplyExecStatus});
}

// Stores nothing; the first byte is the result. 0 gives 100, 14 gives 114 and 15 gives 120.
int KSPLineHandler::ProcessConfiraUpdateResonseEvent(const KSPVRXConfiraInfoDownloadEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConfiraUpdateResonseEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const std::vector<BYTE>& body = event.m_vecBody;
  // -1 keeps an empty body apart from result 0, so it ends as 120 and not as 100.
  const int result = body.empty() ? -1 : body[0];
  const KSPReplyCode reply =
      result >= 0 && result <= kLastUpdateResult ? kReplyUpdateBase + result : kReplyUpdateUnknown;
  CompleteRequest(reply, line->GetDeviceNumber(), std::string());
  return 1;
}
