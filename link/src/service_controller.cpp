/*
 * Supervises the link on a thread of its own: brings it up, sends keep-alives and takes it down
 * once. Start clears the shared events and flags and launches ServiceLoop, which runs BringLinkUp,
 * repeats ServeLink while the link holds, and finishes with End. The socket must already be in
 * gpTSPSocket, since nothing here connects it. A lost link ends the thread; serving again takes
 * another Start.
 */
#include "link/service_controller.h"

#include <cstdlib>

#include "link/command.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/trace.h"

KSPServiceController gKSPServiceController;

namespace {

// A refusal is traced but not reported to the caller. For the alive command, BringLinkUp then
// finds out through its wait for the device list.
void Queue(const KSPVRXCommand& command, const char* name) {
  if (command.IsRefused()) {
    KSPTrace(0, ">>> ERROR REPORT : can't make a handle for %s (%s)", name, command.Refusal());
    return;
  }
  gKSPIOQueue.Write(command.Payload(), command.Length());
}

}  // namespace

// The setting can shorten the interval but not lengthen it. Empty text, zero, trailing characters
// as in "500x" and values above the default all yield the default.
DWORD KSPKeepAliveIntervalMs() {
  const char* text = std::getenv(KSP_KEEP_ALIVE_SETTING);
  if (text == nullptr || *text == '\0') return KSP_KEEP_ALIVE_INTERVAL_MS;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0 || value > KSP_KEEP_ALIVE_INTERVAL_MS)
    return KSP_KEEP_ALIVE_INTERVAL_MS;
  return static_cast<DWORD>(value);
}

KSPServiceController::KSPServiceController() = default;

KSPServiceController::~KSPServiceController() { Stop(); }

bool KSPServiceController::Start(KSPServiceSink& sink) {
  if (m_pThread && m_pThread->IsRunning()) return false;
  m_pThread.reset();
  // A previous start may have left any of these behind; this start must not see them.
  m_EventStop.Reset();
  gEventLinkFail.Reset();
  gEventLinkAvailable.Reset();
  gbLinkUp.store(0);
  gbDownloadDone.store(0);
  gEventDeviceListDone.Reset();
  gEventSwitchVersionDone.Reset();
  gEventSystemDataReady.Reset();
  gEventDownloadFailed.Reset();
  // The sink is borrowed and used from the service thread, so it must outlive that thread.
  m_pSink = &sink;
  m_dwKeepAliveMs = KSPKeepAliveIntervalMs();
  // Set before the thread starts, because ServiceLoop ends as soon as it reads 0 here.
  m_bRunning.store(1);
  auto thread = std::make_unique<win::Thread>();
  if (!thread->Start([this](std::stop_token) { return ServiceLoop(); })) {
    m_bRunning.store(0);
    return false;
  }
  m_pThread = std::move(thread);
  return true;
}

// The flag covers the checks between waits, the event wakes a wait in progress. A join that times
// out is traced, and the result is 1 all the same.
int KSPServiceController::Stop() {
  m_bRunning.store(0);
  m_EventStop.Set();
  // A call from the service thread itself must not join: the thread would wait for its own end.
  if (m_pThread && m_pThread->ThreadId() != GetCurrentThreadId() &&
      !m_pThread->Join(KSP_THREAD_STOP_MS))
    KSPTrace(0, ">>> ERROR REPORT : Service Controller did not end in time");
  return 1;
}

// Also true before the first Start, when there is no thread yet.
bool KSPServiceController::HasEnded() const { return !m_pThread || !m_pThread->IsRunning(); }

bool KSPServiceController::InitCTILink() {
  KSPTrace(2, ">>> Initializing CTI Link Connection");
  return gpTSPSocket.load() != nullptr;
}

void KSPServiceController::SendAliveCommand() {
  KSPTrace(2, ">>> Sending I am Alive Command");
  m_nLine = 0;
  Queue(KSPVRXAliveCommand(m_nLine), "AliveCommand");
  KSPTrace(0, ">>> Downloading the Device List");
}

void KSPServiceController::SendSystemInfoCommand() {
  std::string device = m_pSink->FirstStationNumber();
  if (device.empty()) device = KSP_DEFAULT_VERSION_DEVICE;
  KSPTrace(0, ">>> Sending the system Version Information Request Command with Device ID - %s",
           device.c_str());
  Queue(KSPVRXSystemInfoCommand(0, device), "SystemInfoCommand");
}

// Answers WAIT_OBJECT_0 for the event and WAIT_OBJECT_0 + 1 for a stop. ServeLink lists its events
// the other way round, with the stop at index 0.
DWORD KSPServiceController::WaitOrStop(win::Event& event, DWORD milliseconds) {
  win::Event* events[] = {&event, &m_EventStop};
  return WaitForMultipleObjects(2, events, FALSE, milliseconds);
}

DWORD KSPServiceController::ServiceLoop() {
  KSPTrace(0, ">>> Service Controller: Started");
  bool inService = BringLinkUp();
  while (inService) {
    if (!m_bRunning.load()) {
      KSPTrace(0, ">>> Terminating the Service Controller");
      break;
    }
    // Lost by a failed send or by silence: this link is not brought up again, so whichever
    // way the loss is seen first, the lines are closed and the supervisor ends.
    if (gbLinkUp.load() != 1) {
      CloseLink();
      break;
    }
    inService = ServeLink();
  }
  End();
  return 0;
}

bool KSPServiceController::ServeLink() {
  // Built once: the same nine bytes every time.
  static const KSPVRXKeepAliveCommand keepAlive(0);
  win::Event* events[] = {&m_EventStop, &gEventLinkFail};
  // The timeout is the keep-alive clock: neither event within the interval means it is time for
  // the next one.
  const DWORD rc = WaitForMultipleObjects(2, events, FALSE, m_dwKeepAliveMs);
  if (rc == WAIT_OBJECT_0) {
    KSPTrace(0, ">>> Terminating Service Controller");
    return false;
  }
  if (rc == WAIT_OBJECT_0 + 1) {
    CloseLink();
    return false;
  }
  // Keep-alives are held back until the download is done.
  if (gbLinkUp.load() == 1 && gbDownloadDone.load() == 1 && m_bRunning.load())
    Queue(keepAlive, "KeepAliveCommand");
  return true;
}

// Lines are closed while the socket is still in its slot; the socket goes last.
void KSPServiceController::CloseLink() {
  CloseAllLines();
  if (gpTSPSocket.load()) {
    KSPTrace(2, ">>> Closing the provious CTI Link Connection");
    KSPCloseLinkSocket();
  }
}

bool KSPServiceController::BringLinkUp() {
  CloseAllLines();
  if (!InitCTILink()) {
    KSPTrace(2,
             ">>> ERROR REPORT : Cannot maintain a CTI Connection. Terminating the Service "
             "Controller...");
    return false;
  }
  // Flushed before the link is made available: after it, the writer could send a command that
  // was written while the link was down.
  gEventDeviceListDone.Reset();
  gEventSwitchVersionDone.Reset();
  gKSPIOQueue.Flush();
  gbLinkUp.store(1);
  gEventLinkAvailable.Set();

  SendAliveCommand();
  const DWORD listRc = WaitOrStop(gEventDeviceListDone, KSP_DEVICE_LIST_WAIT_MS);
  if (listRc == WAIT_OBJECT_0 + 1) {
    KSPTrace(0, ">>> Terminating Service Controller");
    return false;
  }
  // Without the device list the start is given up, while a missing switch version below is merely
  // traced.
  if (listRc != WAIT_OBJECT_0) {
    KSPTrace(0,
             ">>> ERROR REPORT : Service Controller : Device List Download Wait Failed. "
             "Terminating Service Controller.");
    return false;
  }
  SendSystemInfoCommand();
  const DWORD versionRc = WaitOrStop(gEventSwitchVersionDone, KSP_SWITCH_VERSION_WAIT_MS);
  if (versionRc == WAIT_OBJECT_0 + 1) {
    KSPTrace(0, ">>> Terminating Service Controller");
    return false;
  }
  if (versionRc == WAIT_OBJECT_0)
    KSPTrace(0, ">>> Completed downloading Switch Version Information.");
  else
    KSPTrace(0,
             ">>> ERROR REPORT : Service Controller : Switch Version Read Failed. Ignore this "
             "value.");
  gEventSystemDataReady.Set();
  gKSPIOQueue.StartSanityThread();
  KSPTrace(2, ">>> Alive Command Sent and Starting the Sanity Checker Thread!!!");
  return true;
}

// The sanity thread is stopped before the flush, and the flush comes last to drop what is still
// queued.
void KSPServiceController::CloseAllLines() {
  m_pSink->SendLineCloseToAllLines();
  // A stop cuts the pause short; the devices go either way.
  WaitForSingleObject(&m_EventStop, KSP_LINE_CLOSE_PAUSE_MS);
  m_pSink->ResetDeviceTable();
  gKSPIOQueue.StopSanityThread();
  gKSPIOQueue.Flush();
}

void KSPServiceController::End() {
  // Whoever waits for the start learns that it will not complete.
  if (!gEventSystemDataReady.IsSet()) gEventDownloadFailed.Set();
  // The link is no longer served: the reader and writer go back to waiting.
  gEventLinkAvailable.Reset();
  gbLinkUp.store(0);
  m_bRunning.store(0);
}
