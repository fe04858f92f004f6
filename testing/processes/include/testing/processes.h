#pragma once
// The programs an end-to-end test runs: the test exchange (its port and every frame it reports
// receiving) and tapisrv. Each is stopped by its process id, every wait is bounded.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// SIGTERM, then up to three seconds for the child to end, then SIGKILL. Reaps it.
void StopChild(pid_t pid);

// harborline-exchange --devices FILE, with a thread that collects its "recv" lines; with
// commands it also takes script lines (calls among them) on its standard input.
class ExchangeProcess {
 public:
  ExchangeProcess() = default;
  ~ExchangeProcess();
  ExchangeProcess(const ExchangeProcess&) = delete;
  ExchangeProcess& operator=(const ExchangeProcess&) = delete;

  // False when the program did not start or report its port within five seconds.
  bool Start(const std::filesystem::path& devices, bool commands = false);
  // With these options in place of the device table ("--demo", "--passcode", "1234").
  bool StartWith(const std::vector<std::string>& options, bool commands = false);
  // Sends one script line and waits up to limit for its answer: an empty text when it ran,
  // else the exchange's error (or "no answer").
  std::string Command(const std::string& line,
                      std::chrono::milliseconds limit = std::chrono::seconds(5));
  // SIGTERM: the exchange closes the connection in order and ends.
  void Stop();
  std::uint16_t Port() const { return m_port; }
  // Every payload the exchange reported, oldest first.
  std::vector<Bytes> Received() const;
  // Waits up to limit until count payloads have arrived.
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  void ReadLines(int fd);

  pid_t m_pid = -1;
  int m_commands = -1;  // the write end of the exchange's standard input
  std::uint16_t m_port = 0;
  std::thread m_reader;
  mutable std::mutex m_lock;
  // Told of every answer and payload and of the output's end, so that no wait sleeps past one.
  mutable std::condition_variable m_arrived;
  bool m_ended = false;  // the exchange's output ended: nothing more will arrive
  std::vector<Bytes> m_received;
  std::vector<std::string> m_answers;  // "ok" and "error: ..." lines not taken yet
};

// The lines of tapisrv's logs in the test's root that name a call state a provider reported
// against the line API's contract (a mode its state does not take).
std::vector<std::string> InvalidCallStateLines();

// tapisrv in the test's root; ready once its socket exists.
class ServiceProcess {
 public:
  ServiceProcess() = default;
  ~ServiceProcess() { Stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool Start();
  // SIGTERM and the exit status: 0 when tapisrv shut its providers down and ended by itself
  // within the bound, -1 when it had to be killed. Each invalid call state in its log is a
  // test failure, so that a provider's slip does not pass unseen.
  int Stop();
  bool IsRunning() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

}  // namespace testing_support
