#include "link/event_handler.h"

#include <cstdio>
#include <memory>
#include <string>

#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/start_events.h"
#include "link/trace.h"
#include "win/registry.h"

KSPEventHandler gKSPEventHandler;

namespace {

template <typename Record>
const Record& As(const KSPDecodedEvent& decoded) {
  return std::get<Record>(decoded.m_record);
}

int Size(const std::vector<BYTE>& bytes) { return static_cast<int>(bytes.size()); }

struct RegKeyCloser {
  void operator()(RegKey* key) const { RegCloseKey(key); }
};
using RegKeyHandle = std::unique_ptr<RegKey, RegKeyCloser>;

// Opens the existing UserInfo key under root with full access; null when it is not there.
RegKeyHandle OpenUserInfo(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, KSP_USERINFO_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return {};
  return RegKeyHandle(key);
}

void WriteText(HKEY key, const char* name, const std::string& text) {
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>(text.size() + 1));
}

}  // namespace

KSPEventHandler::~KSPEventHandler() {
  Stop();
  m_thread.reset();
}

int KSPEventHandler::Start(KSPEventSink& sink) {
  if (m_thread && m_thread->IsRunning()) return m_bRunning.load();
  m_pSink = &sink;
  m_keptTransfer.reset();
  gEventSystemDataReady.Reset();
  gEventDownloadFailed.Reset();
  // The flag is up before the thread exists, so that a Stop right after Start is never lost.
  m_bRunning.store(1);
  m_thread = std::make_unique<win::Thread>();
  if (!m_thread->Start([this](std::stop_token) { return EventHandlerThread(); })) {
    m_thread.reset();
    m_bRunning.store(0);
  }
  return m_bRunning.load();
}

int KSPEventHandler::Stop() {
  m_bRunning.store(0);
  return 1;
}

bool KSPEventHandler::Join(DWORD milliseconds) {
  return !m_thread || m_thread->Join(milliseconds);
}

DWORD KSPEventHandler::EventHandlerThread() {
  KSPTrace(0, ">>> Event Handler Thread Started <<<");
  while (m_bRunning.load() != 0) {
    std::vector<BYTE> block = gKSPIOQueue.Read();
    if (block.empty()) {
      KSPTrace(2, ">>> EventHandlerThread --> Queue Read() returns NULL. ignored !!! <<<");
      continue;
    }
    HandleBlock(block);
  }
  KSPTrace(0, ">>> Terminating Event Handler Thread <<<");
  KSPTrace(0, ">>> Event Handler Thread Terminated");
  m_bRunning.store(0);
  return 0;
}

void KSPEventHandler::HandleBlock(const std::vector<BYTE>& block) {
  const int length = block.size() < 2 ? 0 : block[0] * 256 + block[1];
  if (length < KSP_EVENT_MIN_LENGTH || length > KSP_EVENT_MAX_LENGTH ||
      block.size() < static_cast<std::size_t>(length) + 2) {
    KSPTrace(0,
             ">>> ERROR REPORT : the Message Length[%d] is less than the minimum length or too "
             "big. This Event will be ignored!!!",
             length);
    return;
  }
  const BYTE* payload = block.data() + 2;
  if (gbDownloadDone.load() != 0) {
    DispatchEvent(payload, length);
  } else if (payload[0] == 'A') {
    HandleDeviceDownloadEvent(payload, length);
  }
}

void KSPEventHandler::HandleDeviceDownloadEvent(const BYTE* payload, int length) {
  if (m_pSink == nullptr) return;
  KSPVRXDeviceEvent record;
  if (record.Parse(payload, length) == 0) return;
  if (record.m_nDeviceType == 0) {
    KSPTrace(0, ">>> Device Download Completed");
    gbDownloadDone.store(1);
    gEventDeviceListDone.Set();
    return;
  }
  if (record.m_number.m_nValue < 0 || record.m_number.m_strText.empty()) return;
  m_pSink->AddLineDevice(record.m_number.m_strText, record.m_nDeviceType, record.m_nLine);
  m_pSink->IncrementDownloadRecordCount();
}

void KSPEventHandler::DispatchEvent(const BYTE* payload, int length) {
  if (m_pSink == nullptr || payload == nullptr || length < 1) return;
  const BYTE letter = payload[0];
  if (letter == 'S' && (length < 12 || length > 100)) {
    KSPTrace(0,
             ">>> ERROR REPORT : DNIS Event is something wrong[C1 - Length : %d]. ignored this "
             "event!!!",
             length);
    return;
  }
  if (letter == 'i' && (length <= 9 || payload[9] != 0x09)) return;
  const KSPDecodedEvent decoded = KSPDecodeEvent(payload, length);
  switch (decoded.m_result) {
    case KSPEventDecode::Undefined:
      KSPTrace(0, ">>> !!! RECEIVED UNDEFINED EVENT. IGNORED IT !!!");
      return;
    case KSPEventDecode::Refused:
      if (letter == 'S') {
        KSPTrace(0,
                 ">>> ERROR REPORT : DNIS Event is something wrong[C2 - Length : %d]. ignored "
                 "this event!!!",
                 length);
      }
      return;
    case KSPEventDecode::NoRecord:
    case KSPEventDecode::Decoded:
      HandleDecodedEvent(decoded, payload, length);
      return;
  }
}

void KSPEventHandler::HandleDecodedEvent(const KSPDecodedEvent& decoded, const BYTE* payload,
                                         int length) {
  KSPEventSink& sink = *m_pSink;
  const std::string& number =
      std::visit([](const KSPVRXEvent& record) -> const std::string& {
        return record.m_number.m_strText;
      }, decoded.m_record);
  switch (decoded.m_byLetter) {
    case 'I':
      sink.ProcessInitiatedEvent(number);
      return;
    case 'D':
      HandleDeliveredEvent(As<KSPVRXDeliveredEvent>(decoded));
      return;
    case 'E': {
      const auto& r = As<KSPVRXPartyEvent>(decoded);
      sink.ProcessConnectedEvent(number, r.m_other.m_strText, r.m_nValue);
      return;
    }
    case 'H': {
      const auto& r = As<KSPVRXPartyEvent>(decoded);
      sink.ProcessHeldEvent(number, r.m_other.m_strText, r.m_nValue);
      return;
    }
    case 'N': {
      const auto& r = As<KSPVRXPartyEvent>(decoded);
      sink.ProcessOnHookEvent(number, r.m_other.m_strText, r.m_nValue);
      return;
    }
    case 'c':
      sink.ProcessCallerInfoEvent(number, As<KSPVRXPartyEvent>(decoded).m_other.m_strText);
      return;
    case 'R':
      sink.ProcessRetrievedEvent(number, As<KSPVRXPartyEvent>(decoded).m_other.m_strText);
      return;
    case 'r':
      sink.ProcessParkedCallRetrieval(number, As<KSPVRXPartyEvent>(decoded).m_other.m_strText);
      return;
    case 'h':
      sink.ProcessSystemHoldRetrieval(number, As<KSPVRXPartyEvent>(decoded).m_other.m_strText);
      return;
    case 'F': {
      const auto& r = As<KSPVRXFailedEvent>(decoded);
      sink.ProcessFailedEvent(number, r.m_nReason, r.m_other.m_strText);
      return;
    }
    case 'V': {
      const auto& r = As<KSPVRXDivertedEvent>(decoded);
      sink.ProcessDivertedEvent(number, r.m_third.m_strText, r.m_second.m_strText, r.m_nReason);
      return;
    }
    case 'W': {
      const auto& r = As<KSPVRXDivertedEvent>(decoded);
      sink.ProcessNetworkReachedEvent(number, r.m_second.m_strText, r.m_strDigits, r.m_nReason,
                                      r.m_third.m_strText);
      return;
    }
    case 'C':
      sink.ProcessConferenceEvent(number);
      return;
    case 'T':
      HandleTransferEvent(As<KSPVRXTransferEvent>(decoded));
      return;
    case 'Y': {
      const auto& r = As<KSPVRXBusyEvent>(decoded);
      sink.ProcessBusyEvent(number, r.m_second.m_strText, r.m_third.m_strText, r.m_nForwardType,
                            r.m_strCalledDigits, r.m_strCalledName, r.m_strString3,
                            r.m_strString4, r.m_nBusyReason);
      return;
    }
    case 'M':
      sink.ProcessDTMFEvent(number, As<KSPVRXDTMFEvent>(decoded).m_nOption);
      return;
    case 'S': {
      const auto& r = As<KSPVRXDNISEvent>(decoded);
      sink.ProcessDNISEvent(number, r.m_trunk.m_strText, r.m_strDNIS, r.m_strCallerID);
      return;
    }
    case 'B': {
      const auto& r = As<KSPVRXCallbackSetEvent>(decoded);
      sink.ProcessSetResetCallbackEvent(number, r.m_nOption, r.m_other.m_strText);
      return;
    }
    case 'b':
      sink.ProcessCallbackEvent(number, As<KSPVRXCallbackEvent>(decoded).m_other.m_strText);
      return;
    case 'K': {
      const auto& r = As<KSPVRXStationLockEvent>(decoded);
      sink.ProcessStationLockEvent(number, r.m_nLockState, r.m_device.m_strText);
      return;
    }
    case 'X': {
      const auto& r = As<KSPVRXVacantStationMessageEvent>(decoded);
      sink.ProcessVacantStationMessage(number, r.m_byMessage, r.m_strText);
      return;
    }
    case 'P': {
      const auto& r = As<KSPVRXParkedEvent>(decoded);
      sink.ProcessParkedUnparkedEvent(number, r.m_other.m_strText, r.m_chPageZone);
      return;
    }
    case 'd':
      sink.ProcessDeviceRemovedEvent(number);
      return;
    case 'm':
      sink.ProcessDeviceModifiedEvent(number,
                                      As<KSPVRXDeviceModifiedEvent>(decoded).m_newNumber.m_strText);
      return;
    case 'p': {
      const auto& r = As<KSPVRXDirectedParkedEvent>(decoded);
      sink.ProcessDirectedParkedEvent(number, r.m_second.m_strText, r.m_third.m_strText);
      return;
    }
    case 'A': {
      const auto& r = As<KSPVRXDeviceEvent>(decoded);
      if (r.m_nDeviceType == 0 || r.m_number.m_nValue < 0 || number.empty()) return;
      sink.ProcessDeviceAddedEvent(number, r.m_nDeviceType, r.m_nLine);
      return;
    }
    case '9':
      sink.ProcessRegisterToVLEvent(number, As<KSPVRXRegisterToVLEvent>(decoded).m_nResult);
      return;
    case '7':
      sink.ProcessIMResponseEvent(number, As<KSPVRXIMResponseEvent>(decoded).m_nResult);
      return;
    case '8': {
      const auto& r = As<KSPVRXIMEvent>(decoded);
      sink.ProcessIMEvent(number, r.m_other.m_strText, r.m_nKind, Size(r.m_vecData),
                          r.m_vecData.data());
      return;
    }
    case 'Q':
      HandleQueryResponseEvent(As<KSPVRXQueryResponseEvent>(decoded));
      return;
    case 'i':
      HandleConfiraInfoDownloadEvent(As<KSPVRXConfiraInfoDownloadEvent>(decoded));
      return;
    case '0':
      HandleLineInfoEvent(payload, length);
      return;
    case 0xFF:
    case 0x98:
      KSPTrace(0,
               ">>> KSPEventHandler::HandleCLIResponseErrorEvent --> CLI Information Download "
               "Completed");
      sink.CompleteCLITableListDownload();
      return;
    default:
      // 'U' and 'Z' would feed the SMDR outputs, which are off; 'a' and 'u' carry nothing.
      return;
  }
}

void KSPEventHandler::HandleDeliveredEvent(const KSPVRXDeliveredEvent& r) {
  m_pSink->ProcessDeliveredEvent(r.m_number.m_strText, r.m_alerting.m_strText,
                                 r.m_forwarding.m_strText, r.m_strDNISDigits, r.m_strDNISName,
                                 r.m_strANIDigits, r.m_strANIName, r.m_nCallReason,
                                 r.m_nGroupReason, r.m_groupDevice.m_strText);
  if (!m_keptTransfer) return;
  // The transfer that came before this delivery is applied again, now with its device only.
  const std::string number = m_keptTransfer->m_number.m_strText;
  m_keptTransfer.reset();
  m_pSink->ProcessTransferEvent(number, "", "", 0, "", "");
}

void KSPEventHandler::HandleTransferEvent(const KSPVRXTransferEvent& r) {
  const int result = m_pSink->ProcessTransferEvent(r.m_number.m_strText, r.m_held.m_strText,
                                                   r.m_activeDestination.m_strText, r.m_nMode,
                                                   r.m_strANI, r.m_strDNIS);
  if (result == KSP_TRANSFER_KEEP) m_keptTransfer = r;
}

void KSPEventHandler::HandleQueryResponseEvent(const KSPVRXQueryResponseEvent& r) {
  KSPEventSink& sink = *m_pSink;
  const std::string& number = r.m_number.m_strText;
  const int blockLength = Size(r.m_vecBlock);
  const BYTE* block = r.m_vecBlock.data();
  switch (r.m_nSubCode) {
    case 'B':
      sink.ProcessQueryCallbackEvent(number, r.m_vecTexts);
      return;
    case 'D':
      sink.ProcessDNDEvent(number, r.m_nState);
      return;
    case 'F':
      sink.ProcessForwardingEvent(number, r.m_strDestination, r.m_nForwardType);
      return;
    case 'W':
      sink.ProcessForwardAllEvent(number, r.m_strDestination);
      return;
    case 'M':
      if (number.empty()) {
        KSPTrace(0, ">>> ERROR REPORT : The Device ID Field has the wrong Data");
        return;
      }
      sink.ProcessMsgWaitingEvent(number, r.m_vecTexts);
      return;
    case 'Q':
      sink.ProcessVoiceMailAutoAnswerEvent(number, r.m_nState);
      return;
    case 'N':
      sink.ProcessVoiceMailRecordEvent(number, r.m_nState);
      return;
    case 'w':
      sink.ProcessDayNightEvent(number, r.m_nState);
      return;
    case 'Z':
      sink.ProcessVoiceMailCountEvent(number, r.m_nCount);
      return;
    case 'Y':
      sink.ProcessDeviceCallStatusEvent(number, r.m_nCalls, r.m_nCallState, r.m_strDestination);
      return;
    case 'i':
      sink.ProcessStationNameEvent(number, r.m_strName);
      return;
    case 'k':
      sink.ProcessSwitchVersionInfoEvent(number, block, blockLength);
      return;
    case 'G':
      sink.ProcessStationGroupListDownloadEvent(number, r.m_nIndex, r.m_nMoreSegments,
                                                r.m_nMemberCount, blockLength, block);
      return;
    case 'h':
      sink.ProcessSpecificStationGroupEvent(number, r.m_nMoreSegments, r.m_nMemberCount,
                                            blockLength, block);
      return;
    case 'g':
      sink.ProcessStationGroupListUpdateEvent(number, r.m_nUpdateKind, blockLength, block);
      return;
    case 'c':
      sink.ProcessStationGroupListOnlyEvent(number, r.m_nSubType, r.m_nMoreSegments,
                                            r.m_nMemberCount, blockLength, block);
      return;
    case 'O':
      sink.ProcessSpeedDialListDownloadEvent(number, r.m_nIndex, blockLength, block);
      return;
    case 'o':
      sink.ProcessSpeedDialListUpdateEvent(number, r.m_nUpdateKind, r.m_nIndex, blockLength,
                                           block);
      return;
    case 'T':
      sink.ProcessDIDTableListDownloadEvent(number, r.m_nIndex, blockLength, block);
      return;
    case 't':
      sink.ProcessDIDTableListUpdateEvent(number);
      return;
    case 'E':
      sink.ProcessCLITableListDownloadEvent(number, r.m_nIndex, blockLength, block);
      return;
    case 'e':
      sink.ProcessCLITableListUpdateEvent(number);
      return;
    case 'p':
      sink.ProcessOrbitParkedStatusEvent(number, r.m_nRecordPresent, r.m_nMoreRecords,
                                         blockLength, block);
      return;
    case 'z':
      sink.ProcessStatusSnapshotEvent(number, r.m_snapshot);
      return;
    default:
      return;
  }
}

void KSPEventHandler::HandleConfiraInfoDownloadEvent(const KSPVRXConfiraInfoDownloadEvent& r) {
  KSPEventSink& sink = *m_pSink;
  const std::string& number = r.m_number.m_strText;
  const BYTE* body = r.m_vecBody.data();
  const int length = Size(r.m_vecBody);
  const int marker = r.m_nSegmentMarker;
  const int first = r.m_nFirstSegment;
  switch (r.m_nMessageId) {
    case 4:
      sink.ProcessConfiraLoginRSEvent(number, body, length, r.m_nValue);
      return;
    case 7:
      sink.ProcessConfiraStnInfoEvent(number, body, length);
      return;
    case 107:
      sink.ProcessConfiraStnInfoEventForTDXV2(number, body, length);
      return;
    case 13:
      sink.ProcessConfiraStnSpdDialEvent(number, body, length, marker, first);
      return;
    case 113:
      sink.ProcessConfiraStnSpdDialEventForTDXV2(number, body, length, marker, first);
      return;
    case 14:
      sink.ProcessConfiraStnKeyProgEvent(number, body, length, marker, first);
      return;
    case 114:
      sink.ProcessConfiraStnKeyProgEventForTDXV2(number, body, length, marker, first);
      return;
    case 18:
    case 19:
      sink.ProcessConfiraStnPMsgEvent(number, body, length, marker, first);
      return;
    case 22:
      sink.ProcessConfiraDConfGrpEvent(number, body, length, marker, first);
      return;
    case 34:
      sink.ProcessConfiraAllExecStsEvent(number, body, length, marker, first);
      return;
    case 26:
    case 35:
      sink.ProcessConfiraExecStatusEvent(number, body, length);
      return;
    case 33:
      sink.ProcessConfiraUpdateResonseEvent(number, body, length);
      return;
    case 5:
    case 21:
      return;
    default:
      KSPTrace(0,
               ">>> ERROR REPORT : KSPEventHandler::HandleConfiraInfoDownloadEvent --> Unknown "
               "Confira Message ID");
      return;
  }
}

void KSPEventHandler::HandleLineInfoEvent(const BYTE* payload, int length) {
  int number = 0;
  for (int i = 3; i <= 6; ++i) {
    if (payload[i] <= 9) number = number * 10 + payload[i];
  }
  // A notice of 8 bytes has no byte 8; it reads as 0.
  const int low = length > 8 ? payload[8] : 0;
  const DWORD deviceID = static_cast<DWORD>(m_pSink->GetDeviceIDBase()) +
                         static_cast<DWORD>(payload[7] * 256 + low);
  RegKeyHandle key = OpenUserInfo(HKEY_CURRENT_USER);
  if (!key) {
    KSPTrace(0, ">>> Parlant Registry Item[HKEY_CURRENT_USER\\%s] Open Failed.[Seq No : %d].!!!",
             KSP_USERINFO_KEY, static_cast<int>(deviceID));
    key = OpenUserInfo(HKEY_LOCAL_MACHINE);
  }
  if (!key) {
    KSPTrace(0, ">>> Parlant Registry Item[HKEY_LOCAL_MACHINE\\%s] Open Failed.[Seq No : %d].!!!",
             KSP_USERINFO_KEY, static_cast<int>(deviceID));
    return;
  }
  WriteText(key.get(), "AddrNum", std::to_string(number));
  WriteText(key.get(), "PhoneNum", "VRX Line " + std::to_string(number));
  RegSetValueEx(key.get(), "DeviceID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&deviceID),
                sizeof deviceID);
}
