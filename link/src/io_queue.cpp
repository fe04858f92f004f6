/*
 * Carries messages between the link's socket and the rest of the program. The reader thread cuts
 * received frames and puts them in the input array, which Read and ReadAll empty; Write sends at
 * once when nothing is waiting, and otherwise queues for the writer thread. A third thread
 * declares the link lost after too long a silence. Each array has its own lock, and its events are
 * changed under that lock so that they agree with its content. The kill event ends all three
 * threads, and StartThreads must clear it before they can run again.
 */
#include "link/io_queue.h"

#include <cerrno>

#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/link_state.h"
#include "link/trace.h"
#include "win/clock.h"

KSPIOQueue gKSPIOQueue;

namespace {
// How long a thread rests when the link is flagged available but not up.
constexpr DWORD kIdleMs = 100;

void TraceNoInput() {
  KSPTrace(0,
           ">>> ERROR REPORT : KSPIOQueue::Read() --> Error!!!. Signal Detected. But, There is no "
           "data at Input Queue !!!");
}

}  // namespace

KSPIOQueue::KSPIOQueue() = default;

KSPIOQueue::~KSPIOQueue() = default;

// True only when input was signalled. The order of the events gives the results their meaning:
// index 0 is the kill request, index 1 is data.
bool KSPIOQueue::WaitForInput() {
  win::Event* events[] = {&m_EventKill, &m_EventInputData};
  const DWORD rc = WaitForMultipleObjects(2, events, FALSE, INFINITE);
  if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED_0) {
    KSPTrace(2, ">>> IOQueue::Read() Function Terminated by Thread Kill Request");
    return false;
  }
  if (rc != WAIT_OBJECT_0 + 1) {
    KSPTrace(0, ">>> ERROR REPORT : Signal is not matched. return NULL!!!");
    return false;
  }
  return true;
}

// Takes the oldest block, length bytes included. An empty result means a kill request, a failed
// wait or no data.
std::vector<BYTE> KSPIOQueue::Read() {
  if (!WaitForInput()) return {};
  std::lock_guard lock(m_inputLock);
  // The wait ends before the lock is taken, so another reader or a Flush may have emptied the
  // array in between.
  if (m_input.empty()) {
    m_EventInputData.Reset();
    TraceNoInput();
    return {};
  }
  std::vector<BYTE> block = std::move(m_input.front());
  m_input.erase(m_input.begin());
  // While blocks remain the event stays set, so the next Read does not wait.
  if (m_input.empty()) m_EventInputData.Reset();
  UpdateInputSpace();
  return block;
}

// Takes all waiting blocks at once. The caller passes its last batch back in, whose arrays are
// recycled, so it must be done with them.
bool KSPIOQueue::ReadAll(std::vector<std::vector<BYTE>>* blocks) {
  if (!WaitForInput()) {
    blocks->clear();
    return false;
  }
  std::lock_guard lock(m_inputLock);
  // The last batch's arrays, as many as a full input array holds, wait for the reader.
  for (std::vector<BYTE>& block : *blocks) {
    if (m_spare.size() >= KSP_INPUT_LIMIT) break;
    m_spare.push_back(std::move(block));
  }
  blocks->clear();
  // PushInput sets this event under the same lock, so a later batch signals again and is not
  // missed.
  m_EventInputData.Reset();
  if (m_input.empty()) {
    TraceNoInput();
    return false;
  }
  // The two arrays change places, so both keep their room for the next batch.
  m_input.swap(*blocks);
  UpdateInputSpace();
  return true;
}

// Takes a payload without length bytes. The result is 1 on every path, also for a message that is
// refused or still queued, so it says nothing about delivery.
int KSPIOQueue::Write(const BYTE* payload, int length) {
  if (payload == nullptr || length <= 0 || payload[0] == 0) return 1;
  if (length > VRX_MAX_PAYLOAD) {
    KSPTrace(0, ">>> ERROR REPORT : KSPIOQueue::Write --> Fail to insert the data into TX Queue");
    return 1;
  }
  // A copy, so the caller's buffer is free again once Write returns.
  KSPTxMessage item{std::vector<BYTE>(payload, payload + length)};
  std::unique_lock lock(m_outputLock);
  // With nothing before it the command goes out on this thread, as far as the socket takes it
  // at once: a hop to the writer thread is most of a request's time on the wire. The writer
  // sends what is left, before anything queued after it.
  if (m_output.empty() && !m_bSending) {
    const std::vector<BYTE> frame = FrameMessage(payload, length);
    // Done under the output lock, so no other Write can put bytes between. The count includes the
    // length bytes: a payload of 10 makes a frame of 12, and if 5 go out now, the writer sends the
    // other 7 from offset 5.
    item.sent = SendNow(frame);
    if (item.sent == frame.size()) {
      lock.unlock();
      DumpMessage(frame.data(), static_cast<int>(frame.size()), VRX_DIRECTION_SENT);
      return 1;
    }
  }
  m_output.push_back(std::move(item));
  m_EventOutputData.Set();
  return 1;
}

// Returns how many bytes of the frame the socket took. 0 covers a link that is down, a missing
// socket and a failed send, and leaves the whole frame to the writer.
std::size_t KSPIOQueue::SendNow(const std::vector<BYTE>& frame) {
  if (!gbLinkUp.load() || !gEventLinkAvailable.IsSet()) return 0;
  const std::shared_ptr<TSPSocket> socket = gpTSPSocket.load();
  if (!socket) return 0;
  // A failure is left to the writer, whose send fails alike and declares the link lost.
  const int sent = socket->TrySend(frame.data(), static_cast<int>(frame.size()));
  return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

void KSPIOQueue::StartThreads() {
  // StopThreads leaves this event set; without the reset, new threads would end at their first
  // wait.
  m_EventKill.Reset();
  {
    std::lock_guard lock(m_inputLock);
    // The events are set anew from the arrays, so messages queued before the start are noticed.
    m_input.empty() ? m_EventInputData.Reset() : m_EventInputData.Set();
    UpdateInputSpace();
  }
  {
    std::lock_guard lock(m_outputLock);
    m_output.empty() ? m_EventOutputData.Reset() : m_EventOutputData.Set();
  }
  std::lock_guard threads(m_threadLock);
  // A thread object still held is not replaced, even if its thread has returned by itself;
  // StopThreads has to release it first.
  if (!m_pWriter) {
    // Handed to the member only after a successful start, so that a failed one can be tried again
    // by a later call.
    auto writer = std::make_unique<win::Thread>();
    if (writer->Start([this](std::stop_token) { return WriterSocketThread(); }))
      m_pWriter = std::move(writer);
    else
      KSPTrace(0, ">>> ERROR REPORT : Failed to create the Writer Thread in KSPIOQueue");
  }
  if (!m_pReader) {
    auto reader = std::make_unique<win::Thread>();
    if (reader->Start([this](std::stop_token) { return ReaderSocketThread(); }))
      m_pReader = std::move(reader);
    else
      KSPTrace(0, ">>> ERROR REPORT : Failed to create the Reader Thread in KSPIOQueue");
  }
}

void KSPIOQueue::StartSanityThread() {
  std::lock_guard threads(m_threadLock);
  if (m_pSanity) return;
  // Starts a fresh interval; an old time could otherwise count as a timeout at once.
  NoteTraffic();
  m_EventSanityStop.Reset();
  auto sanity = std::make_unique<win::Thread>();
  if (!sanity->Start([this](std::stop_token) { return SanityCheckThread(); })) {
    KSPTrace(0, ">>> ERROR REPORT : Failed to create the Sanity Check Thread");
    return;
  }
  m_pSanity = std::move(sanity);
  KSPTrace(0, ">>> Started the Sanity Check Thread");
}

void KSPIOQueue::StopSanityThread() {
  std::lock_guard threads(m_threadLock);
  if (!m_pSanity) return;
  m_EventSanityStop.Set();
  // After a failed wait the object is kept, which also keeps StartSanityThread from starting a
  // second thread beside it.
  if (!m_pSanity->Join(KSP_THREAD_STOP_MS)) {
    KSPTrace(0, ">>> ERROR REPORT : Unable to stop the Sanity Thread");
    return;
  }
  m_pSanity.reset();
  KSPTrace(0, ">>> Stopping Sanity Thread");
}

void KSPIOQueue::StopThread(std::unique_ptr<win::Thread>& thread, const char* name,
                            const char* closeEvent) {
  if (!thread) return;
  if (thread->Join(KSP_THREAD_STOP_MS)) {
    KSPTrace(0, ">>> %s Thread Kill : %s Wait Success", name, closeEvent);
    thread.reset();
    return;
  }
  // Every wait of the threads includes the kill event, so this only means a slow end; the
  // thread object waits for it when it is released.
  KSPTrace(0, ">>> %s Thread Kill : FALSE", name);
  thread.reset();
}

// Waits for all three threads, so none of them may call it. The kill event is set and the socket
// closed before the first join, since a thread still blocked would use up the whole wait.
int KSPIOQueue::StopThreads() {
  Flush();
  m_EventKill.Set();
  // The reader may sit in a receive; only closing the socket wakes it.
  if (std::shared_ptr<TSPSocket> socket = gpTSPSocket.load()) socket->Close();
  std::lock_guard threads(m_threadLock);
  StopThread(m_pReader, "Reader", "m_EventReadClose");
  StopThread(m_pWriter, "Writer", "m_EventWriteClose");
  StopThread(m_pSanity, "Sanity", "m_EventSanityClose");
  return 1;
}

// Drops everything waiting in both directions. The two locks are taken one after the other, never
// together. Updating the input space also releases a reader that was held back by a full array.
void KSPIOQueue::Flush() {
  KSPTrace(0, ">>> IOQueue is flushed");
  // The data events follow their arrays, so that no thread wakes for data that is gone.
  {
    std::lock_guard lock(m_inputLock);
    m_input.clear();
    m_spare.clear();
    m_EventInputData.Reset();
    UpdateInputSpace();
  }
  {
    std::lock_guard lock(m_outputLock);
    m_output.clear();
    m_EventOutputData.Reset();
  }
}

// Copies the payloads without length bytes, partly sent ones included. A message the writer has
// already taken out is not among them.
std::vector<std::vector<BYTE>> KSPIOQueue::SnapshotOutput() const {
  std::lock_guard lock(m_outputLock);
  std::vector<std::vector<BYTE>> copies;
  copies.reserve(m_output.size());
  for (const KSPTxMessage& item : m_output) copies.push_back(item.payload);
  return copies;
}

std::size_t KSPIOQueue::InputCount() const {
  std::lock_guard lock(m_inputLock);
  return m_input.size();
}

// Puts the length in front, high byte first: 300 becomes 0x01 0x2C. The length must fit two bytes;
// Write checks its limit before calling.
std::vector<BYTE> KSPIOQueue::FrameMessage(const BYTE* payload, int length) {
  std::vector<BYTE> frame;
  frame.reserve(static_cast<std::size_t>(length + VRX_LENGTH_BYTES));
  frame.push_back(static_cast<BYTE>(length >> 8));
  frame.push_back(static_cast<BYTE>(length & 0xFF));
  frame.insert(frame.end(), payload, payload + length);
  return frame;
}

// Sends the frame from the given offset and returns 1 when all of the rest went out, else 0.
// Nothing is received here.
int KSPIOQueue::SendMsgThenReceiveThroughSocket(const std::vector<BYTE>& frame, std::size_t from) {
  const std::shared_ptr<TSPSocket> socket = gpTSPSocket.load();
  if (!socket) {
    gbLinkUp.store(0);
    return 0;
  }
  const int size = static_cast<int>(frame.size());
  const int rest = static_cast<int>(frame.size() - from);
  if (socket->Send(frame.data() + from, rest) == rest) {
    // Dumps the whole frame, not just the rest: Write traces only frames it sent completely, so
    // each sent frame is dumped once.
    DumpMessage(frame.data(), size, VRX_DIRECTION_SENT);
    return 1;
  }
  const int error = errno;
  KSPTrace(0, ">>> [ERRPR] Socekt Send Function returnes error[%d - %s]", error,
           FormatSystemErrorText(error).c_str());
  return 0;
}

void KSPIOQueue::DumpMessage(const BYTE* frame, int size, int direction) {
  // The dump costs more than the frame's handling: build it only when it will be traced.
  if (!KSPTraceOn(0)) return;
  // One pair of strings per thread: the reader, the writer and callers of Write can dump at the
  // same time without a lock and still reuse the memory.
  thread_local std::string dump;
  thread_local std::string line;
  VRXFrameDumpText(frame, size, direction, &dump);
  if (dump.empty()) return;
  KSPTrace(0, "   ");
  line.assign(">>> ");
  line.append(dump);
  KSPTraceText(0, line);
}

// Adds the blocks behind those waiting and leaves the caller's array empty. True means the limit
// is reached: the blocks are stored all the same, but the caller should wait for space before
// reading more.
bool KSPIOQueue::PushInput(std::vector<std::vector<BYTE>>& blocks,
                           std::vector<std::vector<BYTE>>* spares) {
  std::lock_guard lock(m_inputLock);
  if (m_input.empty()) {
    m_input.swap(blocks);
  } else {
    for (std::vector<BYTE>& block : blocks) m_input.push_back(std::move(block));
    blocks.clear();
  }
  // Used arrays go back to the reader only when it has run out of its own.
  if (spares->empty()) spares->swap(m_spare);
  m_EventInputData.Set();
  UpdateInputSpace();
  return m_input.size() >= KSP_INPUT_LIMIT;
}

// Call with m_inputLock held; otherwise the event could end up disagreeing with the array's size.
void KSPIOQueue::UpdateInputSpace() {
  m_input.size() < KSP_INPUT_LIMIT ? m_EventInputSpace.Set() : m_EventInputSpace.Reset();
}

void KSPIOQueue::NoteTraffic() { m_nLastTrafficMs.store(win::CurrentClock().NowMs()); }

// Rests on the kill event instead of sleeping, so that a stop request cuts the pause short.
void KSPIOQueue::IdleWhileLinkNotUp() { WaitForSingleObject(&m_EventKill, kIdleMs); }

// The availability event is reset first, so the reader and writer stop at their link wait instead
// of starting another pass.
void KSPIOQueue::DeclareLinkLost() {
  gEventLinkAvailable.Reset();
  Flush();
  gbLinkUp.store(0);
  gbDownloadDone.store(0);
}

// Runs until a kill request, a failed wait, a missing socket or the end of the connection.
DWORD KSPIOQueue::ReaderSocketThread() {
  KSPTrace(0, ">>> ReaderSocketThread started");
  win::Event* events[] = {&m_EventKill, &gEventLinkAvailable};
  VRXFrameReader reader;
  // Held, so that a later socket can never reuse its address and pass for it.
  std::shared_ptr<TSPSocket> readFrom;
  std::vector<std::vector<BYTE>> blocks;
  std::vector<std::vector<BYTE>> spares;
  for (;;) {
    const DWORD rc = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (rc == WAIT_FAILED) {
      KSPTrace(0,
               ">>> ERROR REPORT : ReaderSocketThread: gEventLinkAvailable Event Wait Failed. "
               "Terminating ReadSocketThread");
      return 0;
    }
    if (rc != WAIT_OBJECT_0 + 1) {
      KSPTrace(0, ">>> Terminating ReadSocketThread");
      return 0;
    }
    if (!gbLinkUp.load()) {
      IdleWhileLinkNotUp();
      continue;
    }
    const std::shared_ptr<TSPSocket> socket = gpTSPSocket.load();
    if (!socket) {
      KSPTrace(0, ">>> ERROR REPORT : Invalid Socket Handle - Terminating ReadSocketThread");
      return 0;
    }
    // Bytes of an earlier connection never join a frame of this one.
    if (socket != readFrom) {
      reader.Clear();
      readFrom = socket;
    }
    int refused = 0;
    if (reader.Receive(*socket, &blocks, &refused, &spares) == VRXReadResult::Ended) return 0;
    // A receive that only brought part of a frame does not count as traffic; a refused frame does.
    if (blocks.empty() && refused == 0) continue;
    NoteTraffic();
    {
      // The dumps of one read reach the writer together, before the event thread has the
      // frames.
      const KSPTraceRun run;
      for (const std::vector<BYTE>& block : blocks)
        DumpMessage(block.data(), static_cast<int>(block.size()), VRX_DIRECTION_RECEIVED);
    }
    // With the input array at its limit the reader stops receiving until a reader of the queue
    // makes room. A kill request also ends this wait and is dealt with at the top of the loop.
    if (blocks.empty() || !PushInput(blocks, &spares)) continue;
    win::Event* space[] = {&m_EventKill, &m_EventInputSpace};
    WaitForMultipleObjects(2, space, FALSE, INFINITE);
  }
}

DWORD KSPIOQueue::WriterSocketThread() {
  KSPTrace(0, ">>> WriterSocketThread started");
  if (!gpTSPSocket.load()) {
    KSPTrace(0, ">>> ERROR REPORT : WriterSocketThread: Socket Handle is NULL");
    return 0;
  }
  win::Event* linkEvents[] = {&m_EventKill, &gEventLinkAvailable};
  win::Event* dataEvents[] = {&m_EventKill, &m_EventOutputData};
  for (;;) {
    DWORD rc = WaitForMultipleObjects(2, linkEvents, FALSE, INFINITE);
    if (rc == WAIT_FAILED) {
      KSPTrace(0,
               ">>> ERROR REPORT : WriterSocketThread: gEventLinkAvailable Event Wait Failed. "
               "Terminating WriteSocketThread");
      return 0;
    }
    // Data is waited for only once the link is available. Both waits number their events alike, so
    // the one check below handles a kill request from either.
    if (rc == WAIT_OBJECT_0 + 1) rc = WaitForMultipleObjects(2, dataEvents, FALSE, INFINITE);
    if (rc != WAIT_OBJECT_0 + 1) {
      KSPTrace(0, ">>> Terminating WriteSocketThread");
      return 0;
    }
    if (!gbLinkUp.load()) {
      IdleWhileLinkNotUp();
      continue;
    }
    KSPTxMessage item;
    {
      std::lock_guard lock(m_outputLock);
      if (m_output.empty()) {
        m_EventOutputData.Reset();
        continue;
      }
      item = std::move(m_output.front());
      m_output.pop_front();
      // Taking the message out can leave the array empty while its bytes are still being sent.
      // This flag keeps Write from sending directly then, which would mix two frames on the wire.
      m_bSending = true;
    }
    const std::vector<BYTE> frame =
        FrameMessage(item.payload.data(), static_cast<int>(item.payload.size()));
    // Sent without the lock, so Write can queue more in the meantime.
    const int sent = SendMsgThenReceiveThroughSocket(frame, item.sent);
    {
      std::lock_guard lock(m_outputLock);
      m_bSending = false;
      // Checked again under the lock, because a message queued during the send must keep the event
      // set.
      if (sent && m_output.empty()) m_EventOutputData.Reset();
    }
    if (sent) continue;
    KSPTrace(
        0,
        ">>> ERROR REPORT : Unable to send the message. CTI Link Lost!!!. Check the CTI Link!!!");
    // The failed message was already taken out and is not put back; the flush drops those queued
    // behind it.
    DeclareLinkLost();
    KSPCloseLinkSocket();
  }
}

DWORD KSPIOQueue::SanityCheckThread() {
  win::Event* events[] = {&m_EventKill, &m_EventSanityStop};
  for (;;) {
    // Sleeps until 50 s after the last traffic it knows of, then looks again.
    const std::uint64_t now = win::CurrentClock().NowMs();
    // With traffic at 100000 ms this is 150000, so a look at 120000 waits 30000 ms. If traffic
    // came at 140000, the next look finds 190000 and waits another 40000 ms.
    const std::uint64_t due = m_nLastTrafficMs.load() + KSP_SANITY_TIMEOUT_MS;
    if (now >= due) {
      KSPTrace(0, ">>> ERROR REPORT : Sanity Checker detected the no message timeout.");
      KSPTrace(0,
               ">>> ERROR REPORT : Sanity Checker is trying to reset all internal thread. the "
               "current CTI Link will be lost.");
      DeclareLinkLost();
      gEventLinkFail.Set();
      // Begins a new interval; without it every pass would find the same timeout and declare the
      // loss again.
      NoteTraffic();
      continue;
    }
    const DWORD rc = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(due - now));
    if (rc == WAIT_TIMEOUT) continue;
    if (rc == WAIT_FAILED) {
      KSPTrace(0, ">>> ERROR REPORT : Sanity Thread: Wait failed. Terminating Sanity Thread");
      return 0;
    }
    KSPTrace(0, ">>> Terminating Sanity Thread");
    return 0;
  }
}
