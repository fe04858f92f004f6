#pragma once
// The link supervisor: brings the exchange link into service once the provider has connected the
// socket and started the queue and event threads, and watches it.
//
// On start it declares the link up, sends the alive command (the exchange answers with its device
// list), waits up to 20 s for the download, asks for the switch version (2 s), starts the silence
// watchdog and reports gEventSystemDataReady. Then it sends a keep-alive every 10 s while the link
// is up and the download done. When the link fails it closes every line through the line handler,
// empties the device table, closes the socket and ends: it never reconnects by itself. Every wait
// also watches the stop event, and all times come from win::CurrentClock().
#include <atomic>
#include <memory>
#include <string>

#include "link/start_events.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/types.h"

// How long the supervisor waits for each step, and between its keep-alives.
inline constexpr DWORD KSP_DEVICE_LIST_WAIT_MS = 20000;
inline constexpr DWORD KSP_SWITCH_VERSION_WAIT_MS = 2000;
inline constexpr DWORD KSP_KEEP_ALIVE_INTERVAL_MS = 10000;
// Tests that run the provider in another process shorten the keep-alive interval with this
// environment variable (milliseconds, 1 to 10000); unset or unusable, the interval is 10 s.
inline constexpr const char* KSP_KEEP_ALIVE_SETTING = "HARBORLINE_KSP_KEEP_ALIVE_MS";
DWORD KSPKeepAliveIntervalMs();
// Pause between closing the lines and deleting their devices, so TAPI can take the LINE_CLOSEs.
inline constexpr DWORD KSP_LINE_CLOSE_PAUSE_MS = 500;
// The device asked for the switch version when the download named no station.
inline constexpr const char* KSP_DEFAULT_VERSION_DEVICE = "201";

// What the supervisor needs of the line handler. Called on the supervisor's thread.
class KSPServiceSink {
 public:
  virtual ~KSPServiceSink() = default;
  // Fails every pending request of every line and sends LINE_CLOSE to every open line.
  virtual void SendLineCloseToAllLines() = 0;
  // Deletes every line device and empties the device index.
  virtual void ResetDeviceTable() = 0;
  // The number of the first station added by the device download; empty when there is none.
  virtual std::string FirstStationNumber() const = 0;
};

class KSPServiceController {
 public:
  KSPServiceController();
  ~KSPServiceController();  // stops the thread
  KSPServiceController(const KSPServiceController&) = delete;
  KSPServiceController& operator=(const KSPServiceController&) = delete;

  // Starts the supervisor thread for one provider start, from a clean state: the stop event, the
  // link flags, gEventLinkFail and the four start events are cleared first. The sink must outlive
  // the thread (until Stop returns). False, with nothing started, while a thread still runs or
  // when none can be created; the running flag tells which.
  bool Start(KSPServiceSink& sink);
  // Clears the running flag, sets the stop event and waits up to KSP_THREAD_STOP_MS (real time)
  // for the thread to end. Answers 1.
  int Stop();
  bool IsRunning() const { return m_bRunning.load() != 0; }
  // True once the thread has ended (or never started).
  bool HasEnded() const;

  // Whether there is a link socket; it never connects (the provider does).
  bool InitCTILink();
  // Queues the alive command, which makes the exchange download its device list.
  void SendAliveCommand();
  // Queues the switch-version query for the first station, else for device 201.
  void SendSystemInfoCommand();

 private:
  DWORD ServiceLoop();
  // One wait of the keep-alive interval while the link is up; false when the loop must end.
  bool ServeLink();
  // Brings the link up and runs the start; false when the loop must end.
  bool BringLinkUp();
  // Closes the lines, pauses, empties the device table, stops the watchdog and flushes.
  void CloseAllLines();
  // After a link loss: the lines as above, then the socket.
  void CloseLink();
  // Waits for event or the stop event: WAIT_OBJECT_0 for event, WAIT_OBJECT_0 + 1 for a stop.
  DWORD WaitOrStop(win::Event& event, DWORD milliseconds);
  void End();

  std::atomic<int> m_bRunning{0};
  int m_nLine = 0;
  DWORD m_dwKeepAliveMs = KSP_KEEP_ALIVE_INTERVAL_MS;
  win::Event m_EventStop{true, false};
  KSPServiceSink* m_pSink = nullptr;
  std::unique_ptr<win::Thread> m_pThread;
};

// The one process-wide supervisor.
extern KSPServiceController gKSPServiceController;
