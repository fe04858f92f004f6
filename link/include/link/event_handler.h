#pragma once
// KSPEventHandler: the one thread that turns received frames into work. It takes each block from
// the input queue, refuses payload lengths outside 8..400, and while the device download runs
// handles only device records ('A'); afterwards it decodes every event and hands it to the sink
// (the line handler) by its letter. The operator-line notice ('0') is handled here: it writes the
// UserInfo values of the sibling client program into the registry.
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "link/event.h"
#include "link/event_sink.h"
#include "win/thread.h"
#include "win/types.h"

// The key under HKCU (else HKLM) that the operator-line notice fills; it is never created.
inline constexpr const char* KSP_USERINFO_KEY = "Software\\Korvane Electronics\\Parlant\\UserInfo";

// Payload lengths the handler accepts.
inline constexpr int KSP_EVENT_MIN_LENGTH = 8;
inline constexpr int KSP_EVENT_MAX_LENGTH = 400;

class KSPEventHandler {
 public:
  KSPEventHandler() = default;
  // Stops and joins a thread still running; the queue's kill event must have ended its read.
  ~KSPEventHandler();
  KSPEventHandler(const KSPEventHandler&) = delete;
  KSPEventHandler& operator=(const KSPEventHandler&) = delete;

  // Starts the thread with the sink that receives the events; the sink must outlive the thread.
  // Clears gEventSystemDataReady and gEventDownloadFailed first, so that a result the supervisor
  // signals meanwhile is kept. Answers the running flag: 1 when the thread runs (also when it
  // was running already), else 0.
  int Start(KSPEventSink& sink);
  // Clears the running flag: the thread leaves its loop when its current read returns, which
  // the queue's StopThreads brings about. Answers 1.
  int Stop();
  // True when no thread runs, or it has ended within the bound.
  bool Join(DWORD milliseconds);
  int IsRunning() const { return m_bRunning.load(); }

  // One event payload (the frame without its two length bytes) of the service phase, by letter.
  // Nothing happens before Start has given a sink.
  void DispatchEvent(const BYTE* payload, int length);
  // One event payload of the download phase: only device records are used.
  void HandleDeviceDownloadEvent(const BYTE* payload, int length);

 private:
  DWORD EventHandlerThread();
  void HandleBlock(const std::vector<BYTE>& block);
  void HandleDecodedEvent(const KSPDecodedEvent& decoded, const BYTE* payload, int length);
  void HandleTransferEvent(const KSPVRXTransferEvent& record);
  void HandleDeliveredEvent(const KSPVRXDeliveredEvent& record);
  void HandleQueryResponseEvent(const KSPVRXQueryResponseEvent& record);
  void HandleConfiraInfoDownloadEvent(const KSPVRXConfiraInfoDownloadEvent& record);
  void HandleLineInfoEvent(const BYTE* payload, int length);

  KSPEventSink* m_pSink = nullptr;
  // A transfer that the line handler kept for the next delivered event.
  std::optional<KSPVRXTransferEvent> m_keptTransfer;
  // The last event decoded: the next of the same kind is parsed over it.
  KSPDecodedEvent m_decoded;
  // The blocks the queue handed over at once; the array keeps its room between batches.
  std::vector<std::vector<BYTE>> m_batch;
  std::atomic<int> m_bRunning{0};
  std::unique_ptr<win::Thread> m_thread;
};

// The one process-wide event handler.
extern KSPEventHandler gKSPEventHandler;
