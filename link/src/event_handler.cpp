/*
 * Runs a thread that takes blocks from gKSPIOQueue and turns them into calls on a KSPEventSink.
 * HandleBlock checks the length prefix; until gbDownloadDone is set it lets only 'A' events
 * through, which build the device list. After that DispatchEvent decodes each payload and
 * HandleDecodedEvent picks the sink call by letter, with further switches for query responses and
 * Confira messages. Start sets the sink before the thread exists, Stop only lowers the running
 * flag, and Join waits for the end. The batch and the decoded event are members that each round
 * uses again.
 */
#include "link/event_handler.h"

#include <cstdio>
#include <memory>
#include <string>

#include "link/event_thread.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/start_events.h"
#include "link/trace.h"
#include "win/registry.h"

KSPEventHandler gKSPEventHandler;

namespace {

// Lets a unique_ptr own the key, so that each return path of HandleLineInfoEvent closes it.
struct RegKeyCloser {
  void operator()(RegKey* key) const { RegCloseKey(key); }
};
using RegKeyHandle = std::unique_ptr<RegKey, RegKeyCloser>;

// Opens the existing UserInfo key under root with full access; null when it is not there.
RegKeyHandle OpenUserInfo(HKEY root) {
  HKEY key = nullptr;
  // Any failure gives a null handle, a refused access as well as a missing key.
  if (RegOpenKeyEx(root, KSP_USERINFO_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return {};
  return RegKeyHandle(key);
}

// The size of a REG_SZ value includes the closing zero, so "201" is written as 4 bytes.
void WriteText(HKEY key, const char* name, const std::string& text) {
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>(text.size() + 1));
}

}  // namespace

// The flag has to fall before the thread object goes, because the thread loops on it and works
// with the members of this object.
KSPEventHandler::~KSPEventHandler() {
  Stop();
  m_thread.reset();
}

int KSPEventHandler::Start(KSPEventSink& sink) {
  // While a thread runs, its sink stays and the new one is ignored. After a Stop whose thread has
  // not ended yet, this returns 0 and starts nothing, so Join has to come before a restart.
  if (m_thread && m_thread->IsRunning()) return m_bRunning.load();
  m_pSink = &sink;
  // Leftovers of an earlier run are cleared: an old transfer must not be replayed, and an old
  // signal must not release a new waiter.
  m_keptTransfer.reset();
  gEventSystemDataReady.Reset();
  gEventDownloadFailed.Reset();
  // The flag is up before the thread exists, so that a Stop right after Start is never lost.
  m_bRunning.store(1);
  m_thread = std::make_unique<win::Thread>();
  // The thread ignores its stop token; m_bRunning is what ends the loop. If the thread cannot
  // start, the flag goes down again and Start returns 0.
  if (!m_thread->Start([this](std::stop_token) { return EventHandlerThread(); })) {
    m_thread.reset();
    m_bRunning.store(0);
  }
  return m_bRunning.load();
}

int KSPEventHandler::Stop() {
  // Only a request, which returns at once. The thread sees it between two blocks or when ReadAll
  // returns; use Join to wait for the end.
  m_bRunning.store(0);
  return 1;
}

// True as well when no thread was ever made.
bool KSPEventHandler::Join(DWORD milliseconds) { return !m_thread || m_thread->Join(milliseconds); }

DWORD KSPEventHandler::EventHandlerThread() {
  const KSPEventThreadClaim claim;
  KSPTrace(0, ">>> Event Handler Thread Started <<<");
  while (m_bRunning.load() != 0) {
    // A failed read leads back to the flag test, which is the way out after a Stop.
    if (!gKSPIOQueue.ReadAll(&m_batch)) {
      KSPTrace(2, ">>> EventHandlerThread --> Queue Read() returns NULL. ignored !!! <<<");
      continue;
    }
    for (const std::vector<BYTE>& block : m_batch) {
      // Tested for each block, so a Stop drops the rest of a batch that has already been read.
      if (m_bRunning.load() == 0) break;
      HandleBlock(block);
    }
  }
  m_batch.clear();
  KSPTrace(0, ">>> Terminating Event Handler Thread <<<");
  KSPTrace(0, ">>> Event Handler Thread Terminated");
  m_bRunning.store(0);
  return 0;
}

void KSPEventHandler::HandleBlock(const std::vector<BYTE>& block) {
  // The first two bytes hold the length, high byte first: 0x01 0x2C means 300. It counts the
  // payload without these two bytes, hence the + 2 in the size check. Bytes behind the stated
  // length are ignored.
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
  // Until the device list is complete, events other than 'A' are dropped, not kept for later. The
  // flag can change between two blocks of one batch, and the next block then already goes to
  // DispatchEvent.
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
  // Type 0 is no device but the mark that ends the list.
  if (record.m_nDeviceType == 0) {
    KSPTrace(0, ">>> Device Download Completed");
    // The flag is set before the event, so that a thread woken by the event finds the download
    // done.
    gbDownloadDone.store(1);
    gEventDeviceListDone.Set();
    return;
  }
  // Entries without a usable number are skipped. A value of 0 passes, since a text such as "2*1"
  // has no decimal value but still names a device.
  if (record.m_number.m_nValue < 0 || record.m_number.m_strText.empty()) return;
  m_pSink->AddLineDevice(record.m_number.m_strText, record.m_nDeviceType, record.m_nLine);
  m_pSink->IncrementDownloadRecordCount();
}

void KSPEventHandler::DispatchEvent(const BYTE* payload, int length) {
  if (m_pSink == nullptr || payload == nullptr || length < 1) return;
  const BYTE letter = payload[0];
  // Checked ahead of the decoder so that the trace can tell the two refusals apart: C1 is this
  // length range, C2 a refusal by the parser. A length of 12 passes here and ends as C2, because
  // Parse needs 13.
  if (letter == 'S' && (length < 12 || length > 100)) {
    KSPTrace(0,
             ">>> ERROR REPORT : DNIS Event is something wrong[C1 - Length : %d]. ignored this "
             "event!!!",
             length);
    return;
  }
  // Only block type 0x09 is handled; other types are dropped without a trace. The length test must
  // come first, as it covers the read of byte 9.
  if (letter == 'i' && (length <= 9 || payload[9] != 0x09)) return;
  // The same object serves every event, so a reference that a sink gets is good only during the
  // call: the next event overwrites it.
  KSPDecodedEvent& decoded = m_decoded;
  KSPDecodeEventInto(payload, length, decoded);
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
    // NoRecord goes on too, because '0', 0xFF and 0x98 lead to actions without a record.
    case KSPEventDecode::NoRecord:
    case KSPEventDecode::Decoded: HandleDecodedEvent(decoded, payload, length); return;
  }
}

// Expects the checks of DispatchEvent: a sink is set and the record was decoded from this same
// payload. The raw payload is needed for '0' alone.
void KSPEventHandler::HandleDecodedEvent(const KSPDecodedEvent& decoded, const BYTE* payload,
                                         int length) {
  KSPEventSink& sink = *m_pSink;
  const KSPVRXEventRecord& record = decoded.m_record;
  switch (decoded.m_byLetter) {
    case 'I': sink.ProcessInitiatedEvent(std::get<KSPVRXEvent>(record)); return;
    case 'D': HandleDeliveredEvent(std::get<KSPVRXDeliveredEvent>(record)); return;
    case 'E': sink.ProcessConnectedEvent(std::get<KSPVRXPartyEvent>(record)); return;
    case 'H': sink.ProcessHeldEvent(std::get<KSPVRXPartyEvent>(record)); return;
    case 'N': sink.ProcessOnHookEvent(std::get<KSPVRXPartyEvent>(record)); return;
    case 'c': sink.ProcessCallerInfoEvent(std::get<KSPVRXPartyEvent>(record)); return;
    case 'R': sink.ProcessRetrievedEvent(std::get<KSPVRXPartyEvent>(record)); return;
    case 'r': sink.ProcessParkedCallRetrieval(std::get<KSPVRXPartyEvent>(record)); return;
    case 'h': sink.ProcessSystemHoldRetrieval(std::get<KSPVRXPartyEvent>(record)); return;
    case 'F': sink.ProcessFailedEvent(std::get<KSPVRXFailedEvent>(record)); return;
    case 'V': sink.ProcessDivertedEvent(std::get<KSPVRXDivertedEvent>(record)); return;
    case 'W': sink.ProcessNetworkReachedEvent(std::get<KSPVRXDivertedEvent>(record)); return;
    case 'C': sink.ProcessConferenceEvent(std::get<KSPVRXEvent>(record)); return;
    case 'T': HandleTransferEvent(std::get<KSPVRXTransferEvent>(record)); return;
    case 'Y': sink.ProcessBusyEvent(std::get<KSPVRXBusyEvent>(record)); return;
    case 'M': sink.ProcessDTMFEvent(std::get<KSPVRXDTMFEvent>(record)); return;
    case 'S': sink.ProcessDNISEvent(std::get<KSPVRXDNISEvent>(record)); return;
    case 'B': sink.ProcessSetResetCallbackEvent(std::get<KSPVRXCallbackSetEvent>(record)); return;
    case 'b': sink.ProcessCallbackEvent(std::get<KSPVRXCallbackEvent>(record)); return;
    case 'K': sink.ProcessStationLockEvent(std::get<KSPVRXStationLockEvent>(record)); return;
    case 'X':
      sink.ProcessVacantStationMessage(std::get<KSPVRXVacantStationMessageEvent>(record));
      return;
    case 'P': sink.ProcessParkedUnparkedEvent(std::get<KSPVRXParkedEvent>(record)); return;
    case 'd': sink.ProcessDeviceRemovedEvent(std::get<KSPVRXEvent>(record)); return;
    case 'm': sink.ProcessDeviceModifiedEvent(std::get<KSPVRXDeviceModifiedEvent>(record)); return;
    case 'p': sink.ProcessDirectedParkedEvent(std::get<KSPVRXDirectedParkedEvent>(record)); return;
    case 'A': {
      const auto& device = std::get<KSPVRXDeviceEvent>(record);
      // Once the download is over, an end mark or an entry without a number adds no device.
      if (device.m_nDeviceType == 0 || device.m_number.m_nValue < 0 ||
          device.m_number.m_strText.empty()) {
        return;
      }
      sink.ProcessDeviceAddedEvent(device);
      return;
    }
    case '9': sink.ProcessRegisterToVLEvent(std::get<KSPVRXRegisterToVLEvent>(record)); return;
    case '7': sink.ProcessIMResponseEvent(std::get<KSPVRXIMResponseEvent>(record)); return;
    case '8': sink.ProcessIMEvent(std::get<KSPVRXIMEvent>(record)); return;
    case 'Q': HandleQueryResponseEvent(std::get<KSPVRXQueryResponseEvent>(record)); return;
    case 'i':
      HandleConfiraInfoDownloadEvent(std::get<KSPVRXConfiraInfoDownloadEvent>(record));
      return;
    case '0': HandleLineInfoEvent(payload, length); return;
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

// The sink must see the delivery before the repeated transfer, which it could not finish when it
// answered KSP_TRANSFER_KEEP.
void KSPEventHandler::HandleDeliveredEvent(const KSPVRXDeliveredEvent& r) {
  m_pSink->ProcessDeliveredEvent(r);
  if (!m_keptTransfer) return;
  // The transfer that came before this delivery is applied again, now with its device only.
  KSPVRXTransferEvent again;
  again.m_number = m_keptTransfer->m_number;
  // Cleared before the call, whose answer is not looked at, so a kept transfer is repeated once at
  // most.
  m_keptTransfer.reset();
  m_pSink->ProcessTransferEvent(again);
}

void KSPEventHandler::HandleTransferEvent(const KSPVRXTransferEvent& r) {
  // A newer kept transfer replaces the older one; any other answer leaves the kept one in place.
  if (m_pSink->ProcessTransferEvent(r) == KSP_TRANSFER_KEEP) m_keptTransfer = r;
}

void KSPEventHandler::HandleQueryResponseEvent(const KSPVRXQueryResponseEvent& r) {
  KSPEventSink& sink = *m_pSink;
  // Parse accepts sub codes it does not know, so they do get here and are dropped without a trace.
  switch (r.m_nSubCode) {
    case 'B': sink.ProcessQueryCallbackEvent(r); return;
    case 'D': sink.ProcessDNDEvent(r); return;
    case 'F': sink.ProcessForwardingEvent(r); return;
    case 'W': sink.ProcessForwardAllEvent(r); return;
    case 'M':
      if (r.m_number.m_strText.empty()) {
        KSPTrace(0, ">>> ERROR REPORT : The Device ID Field has the wrong Data");
        return;
      }
      sink.ProcessMsgWaitingEvent(r);
      return;
    case 'Q': sink.ProcessVoiceMailAutoAnswerEvent(r); return;
    case 'N': sink.ProcessVoiceMailRecordEvent(r); return;
    case 'w': sink.ProcessDayNightEvent(r); return;
    case 'Z': sink.ProcessVoiceMailCountEvent(r); return;
    case 'Y': sink.ProcessDeviceCallStatusEvent(r); return;
    case 'i': sink.ProcessStationNameEvent(r); return;
    case 'k': sink.ProcessSwitchVersionInfoEvent(r); return;
    case 'G': sink.ProcessStationGroupListDownloadEvent(r); return;
    case 'h': sink.ProcessSpecificStationGroupEvent(r); return;
    case 'g': sink.ProcessStationGroupListUpdateEvent(r); return;
    case 'c': sink.ProcessStationGroupListOnlyEvent(r); return;
    case 'O': sink.ProcessSpeedDialListDownloadEvent(r); return;
    case 'o': sink.ProcessSpeedDialListUpdateEvent(r); return;
    case 'T': sink.ProcessDIDTableListDownloadEvent(r); return;
    case 't': sink.ProcessDIDTableListUpdateEvent(r); return;
    case 'E': sink.ProcessCLITableListDownloadEvent(r); return;
    case 'e': sink.ProcessCLITableListUpdateEvent(r); return;
    case 'p': sink.ProcessOrbitParkedStatusEvent(r); return;
    case 'z': sink.ProcessStatusSnapshotEvent(r); return;
    default: return;
  }
}

void KSPEventHandler::HandleConfiraInfoDownloadEvent(const KSPVRXConfiraInfoDownloadEvent& r) {
  KSPEventSink& sink = *m_pSink;
  // Ids 107, 113 and 114 are 7, 13 and 14 plus 100 and have sink calls of their own.
  switch (r.m_nMessageId) {
    case 4: sink.ProcessConfiraLoginRSEvent(r); return;
    case 7: sink.ProcessConfiraStnInfoEvent(r); return;
    case 107: sink.ProcessConfiraStnInfoEventForTDXV2(r); return;
    case 13: sink.ProcessConfiraStnSpdDialEvent(r); return;
    case 113: sink.ProcessConfiraStnSpdDialEventForTDXV2(r); return;
    case 14: sink.ProcessConfiraStnKeyProgEvent(r); return;
    case 114: sink.ProcessConfiraStnKeyProgEventForTDXV2(r); return;
    case 18:
    case 19: sink.ProcessConfiraStnPMsgEvent(r); return;
    case 22: sink.ProcessConfiraDConfGrpEvent(r); return;
    case 34: sink.ProcessConfiraAllExecStsEvent(r); return;
    case 26:
    case 35: sink.ProcessConfiraExecStatusEvent(r); return;
    case 33: sink.ProcessConfiraUpdateResonseEvent(r); return;
    // Known ids that need no action, listed so that they are not traced as unknown.
    case 5:
    case 21: return;
    default:
      KSPTrace(0,
               ">>> ERROR REPORT : KSPEventHandler::HandleConfiraInfoDownloadEvent --> Unknown "
               "Confira Message ID");
      return;
  }
}

void KSPEventHandler::HandleLineInfoEvent(const BYTE* payload, int length) {
  int number = 0;
  // Bytes above 9 are skipped, so 2, 0, 1, 0x0F gives 201. The decoder has already refused a
  // payload below 8 bytes, which covers these reads and byte 7.
  for (int i = 3; i <= 6; ++i) {
    if (payload[i] <= 9) number = number * 10 + payload[i];
  }
  // A notice of 8 bytes has no byte 8; it reads as 0.
  const int low = length > 8 ? payload[8] : 0;
  // Bytes 7 and 8 form an offset to the base, high byte first: 1 and 2 add 258.
  const DWORD deviceID =
      static_cast<DWORD>(m_pSink->GetDeviceIDBase()) + static_cast<DWORD>(payload[7] * 256 + low);
  // The key of the current user comes first and the machine-wide one is only the fallback. If
  // neither opens, nothing is written.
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
  // A REG_DWORD is written from the variable's own four bytes, so deviceID must stay a DWORD.
  RegSetValueEx(key.get(), "DeviceID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&deviceID),
                sizeof deviceID);
}
