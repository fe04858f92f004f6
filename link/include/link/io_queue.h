#pragma once
// KESTREL's send and receive queues and the reader, writer and sanity threads.
//
// The reader moves every received frame (N + 2 bytes) into the input array, the writer sends
// every queued command while the link is up, and the sanity thread declares the link lost after
// 50 seconds without any received frame. Every thread waits on the kill event as well, so
// StopThreads ends them all without force.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "win/sync.h"
#include "win/thread.h"
#include "win/types.h"

// One queued command: its own copy of the payload.
struct KSPTxMessage {
  std::vector<BYTE> payload;
  std::size_t sent = 0;  // bytes of its frame a direct send put on the wire already
};

// Silence after which the link counts as lost.
inline constexpr DWORD KSP_SANITY_TIMEOUT_MS = 50000;
// Received blocks past which the reader waits (it looks after each receive, so the array holds
// at most this and one receive's frames): a reader ahead of the event handler slows the exchange
// through TCP rather than growing the service's memory.
inline constexpr std::size_t KSP_INPUT_LIMIT = 16384;
// How long StopThreads and StopSanityThread wait for each thread.
inline constexpr DWORD KSP_THREAD_STOP_MS = 1000;

class KSPIOQueue {
 public:
  KSPIOQueue();
  ~KSPIOQueue();
  KSPIOQueue(const KSPIOQueue&) = delete;
  KSPIOQueue& operator=(const KSPIOQueue&) = delete;

  // The oldest received block (the two length bytes and the payload), waiting without limit for
  // one. Empty once StopThreads has been called, at once on every later call, and when a wake
  // found nothing. The caller owns the block.
  std::vector<BYTE> Read();
  // Every received block waiting, oldest first, moved into blocks, waiting without limit for
  // one. What blocks held before (the caller's last batch, done with) is emptied first; its
  // arrays go back to the reader for the frames to come, so that a frame costs no allocation.
  // False, with nothing taken, once StopThreads has been called and when a wake found nothing.
  bool ReadAll(std::vector<std::vector<BYTE>>* blocks);
  // Queues a copy of one command payload for the writer thread. A null payload or one whose
  // first byte is 0 is ignored. Always answers 1: a queued command counts as sent.
  int Write(const BYTE* payload, int length);

  // Starts the writer and the reader (after the connection is made).
  void StartThreads();
  // Starts the silence watchdog (after the system data download).
  void StartSanityThread();
  void StopSanityThread();
  // Empties both arrays and ends every thread; a reader blocked in a receive is woken by
  // closing the link socket. Answers 1.
  int StopThreads();
  // Drops every received block and queued command.
  void Flush();

  // Copies of the queued command payloads, oldest first (for tests).
  std::vector<std::vector<BYTE>> SnapshotOutput() const;
  // Received blocks waiting for Read (for tests).
  std::size_t InputCount() const;

  // Length bytes and payload of one frame.
  static std::vector<BYTE> FrameMessage(const BYTE* payload, int length);
  // Sends one whole frame on the link socket: 1 sent, 0 not sent.
  // Sends the frame from byte from on.
  static int SendMsgThenReceiveThroughSocket(const std::vector<BYTE>& frame, std::size_t from = 0);
  // The frame's bytes the socket takes at once, when the link is up; m_outputLock held.
  static std::size_t SendNow(const std::vector<BYTE>& frame);
  // The hex-dump trace of one frame (direction VRX_DIRECTION_SENT or VRX_DIRECTION_RECEIVED).
  static void DumpMessage(const BYTE* frame, int size, int direction);

 private:
  // Waits for input; false once the kill event is set or when the wait failed.
  bool WaitForInput();
  // Appends blocks (left empty) and hands the reader the arrays the event thread gave back (into
  // an empty spares); true when the input array is now full.
  bool PushInput(std::vector<std::vector<BYTE>>& blocks, std::vector<std::vector<BYTE>>* spares);
  // Lowers or raises the space event by the input array's size; m_inputLock held.
  void UpdateInputSpace();
  // The watchdog's mark of the last received bytes, on win's clock.
  void NoteTraffic();
  DWORD ReaderSocketThread();
  DWORD WriterSocketThread();
  DWORD SanityCheckThread();
  // Waits while the link is flagged available but not up, so that no thread spins meanwhile.
  void IdleWhileLinkNotUp();
  // Clears the link flags and both arrays.
  void DeclareLinkLost();
  static void StopThread(std::unique_ptr<win::Thread>& thread, const char* name,
                         const char* closeEvent);

  win::Event m_EventKill{true, false};
  std::vector<std::vector<BYTE>> m_input;
  // Arrays of handled blocks, for the reader to cut frames into; m_inputLock.
  std::vector<std::vector<BYTE>> m_spare;
  std::deque<KSPTxMessage> m_output;
  win::Event m_EventInputData{true, false};
  win::Event m_EventInputSpace{true, true};
  win::Event m_EventOutputData{true, false};
  // When the reader last received a frame or a refused length; the watchdog reads it when its
  // time is up rather than being woken for every frame.
  std::atomic<std::uint64_t> m_nLastTrafficMs{0};
  win::Event m_EventSanityStop{true, false};
  mutable std::mutex m_inputLock;
  mutable std::mutex m_outputLock;
  bool m_bSending = false;  // the writer has taken a command and not yet sent it; m_outputLock
  // Guards the three thread objects: the supervisor starts and stops the watchdog while the
  // provider's shut-down may stop every thread. The threads themselves never take it.
  std::mutex m_threadLock;
  std::unique_ptr<win::Thread> m_pReader;
  std::unique_ptr<win::Thread> m_pWriter;
  std::unique_ptr<win::Thread> m_pSanity;
};

// The one process-wide queue.
extern KSPIOQueue gKSPIOQueue;
