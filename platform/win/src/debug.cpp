#include "win/debug.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "win/text.h"

namespace {

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const win::DebugSink> sink;
  // Whether sink is set: written under mutex, read without it, so that output with no sink
  // installed (the usual case outside tests) takes neither the lock nor a share of the sink.
  std::atomic<bool> present{false};
};

SinkSlot& Slot() {
  static auto* slot = new SinkSlot;
  return *slot;
}

std::shared_ptr<const win::DebugSink> CurrentSink() {
  SinkSlot& slot = Slot();
  if (!slot.present.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard guard(slot.mutex);
  return slot.sink;
}

std::shared_ptr<const win::DebugSink> ExchangeSink(std::shared_ptr<const win::DebugSink> sink) {
  SinkSlot& slot = Slot();
  std::lock_guard guard(slot.mutex);
  slot.sink.swap(sink);
  slot.present.store(slot.sink != nullptr, std::memory_order_release);
  return sink;
}

// getenv for one name, looked up again only when the environment changed where it matters:
// setenv and putenv give a variable a new entry, unsetenv moves the entries after it down and a
// new variable comes after the last. Every output asks it, and getenv walks the whole
// environment. Kept per thread.
class EnvironmentValue {
 public:
  explicit EnvironmentValue(std::string_view name) : m_name(name) {}

  const char* Get() {
    char** env = environ;
    if (!m_valid || env != m_environ || env == nullptr || env[m_index] != m_entry ||
        (m_entry == nullptr && m_index > 0 && env[m_index - 1] != m_last))
      Look(env);
    return m_entry ? m_entry + m_name.size() + 1 : nullptr;
  }

 private:
  void Look(char** env) {
    m_environ = env;
    m_entry = nullptr;
    m_last = nullptr;
    m_index = 0;
    m_valid = true;
    if (env == nullptr) return;
    for (; env[m_index] != nullptr; ++m_index) {
      const std::string_view entry = env[m_index];
      if (entry.size() > m_name.size() && entry[m_name.size()] == '=' &&
          entry.starts_with(m_name)) {
        m_entry = env[m_index];
        return;
      }
    }
    // Not there: m_index is the end, and the entry before it tells a removal.
    if (m_index > 0) m_last = env[m_index - 1];
  }

  const std::string_view m_name;
  bool m_valid = false;
  char** m_environ = nullptr;
  std::size_t m_index = 0;  // of the entry, or of the end when there is none
  const char* m_entry = nullptr;
  const char* m_last = nullptr;  // the last entry, when there is none for the name
};

bool ToStderr() {
  thread_local EnvironmentValue variable("HARBORLINE_DEBUG");
  const char* flag = variable.Get();
  return flag && *flag;
}

// "<process id>:<descriptor>", so that a child that inherits the variable does not write into
// whatever its own descriptor of that number is; then the marks, each after a line feed.
constexpr const char* kPipeVariable = "HARBORLINE_DEBUG_PIPE";

struct DebugPipeTarget {
  int fd = -1;
  std::vector<std::string> marks;  // output holding none of them stays out; none: all goes

  bool Wants(std::string_view text) const {
    if (marks.empty()) return true;
    return std::any_of(marks.begin(), marks.end(), [text](const std::string& mark) {
      return text.find(mark) != std::string_view::npos;
    });
  }
};

// The process id without a system call per output: taken once, and again in a forked child.
long ProcessId() {
  static std::atomic<long> pid{0};
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { pid = 0; }); });
  long id = pid.load(std::memory_order_relaxed);
  if (id == 0) {
    id = static_cast<long>(::getpid());
    pid.store(id, std::memory_order_relaxed);
  }
  return id;
}

const DebugPipeTarget& DebugPipe() {
  thread_local EnvironmentValue variable(kPipeVariable);
  // Parsed again only for another entry or another process (a forked child keeps this thread's
  // copy).
  thread_local const char* parsedValue = nullptr;
  thread_local long parsedPid = 0;
  thread_local DebugPipeTarget target;
  static const DebugPipeTarget kNone;
  const char* value = variable.Get();
  if (!value) return kNone;
  const long self = ProcessId();
  if (value != parsedValue || self != parsedPid) {
    target = DebugPipeTarget{};
    long pid = 0;
    int fd = -1;
    if (std::sscanf(value, "%ld:%d", &pid, &fd) == 2 && pid == self) {
      target.fd = fd;
      std::string_view rest = value;
      for (auto at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
        rest.remove_prefix(at + 1);
        target.marks.emplace_back(rest.substr(0, rest.find('\n')));
      }
    }
    parsedValue = value;
    parsedPid = self;
  }
  return target;
}

void Emit(std::string_view text) {
  if (const DebugPipeTarget& pipe = DebugPipe();
      pipe.fd >= 0 && pipe.Wants(text.substr(0, PIPE_BUF - 1))) {
    // Each output is one line there; one write of at most PIPE_BUF bytes is never mixed with
    // another thread's.
    std::string line(text.substr(0, PIPE_BUF - 1));
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    [[maybe_unused]] const ssize_t written = ::write(pipe.fd, line.data(), line.size());
  }
  if (ToStderr()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  // Called outside the slot's lock, so a sink may itself write debugger output.
  if (auto sink = CurrentSink()) (*sink)(text);
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (text) Emit(text);
}

void OutputDebugStringW(const WCHAR* text) {
  if (text) Emit(win::Utf16ToUtf8(std::u16string_view(text, win::WcsLen(text))));
}

namespace win {

int RouteDebugOutputToPipe(const std::vector<std::string>& marks) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string value = std::to_string(::getpid()) + ":" + std::to_string(fds[1]);
  for (const std::string& mark : marks) value += "\n" + mark;
  ::setenv(kPipeVariable, value.c_str(), 1);
  return fds[0];
}

void SetDebugSink(DebugSink sink) {
  ExchangeSink(sink ? std::make_shared<const DebugSink>(std::move(sink)) : nullptr);
}

struct DebugCapture::Impl {
  mutable std::mutex mutex;
  std::string text;
  std::shared_ptr<const DebugSink> previous;
};

DebugCapture::DebugCapture() : m_impl(std::make_shared<Impl>()) {
  std::weak_ptr<Impl> weak = m_impl;
  auto sink = std::make_shared<const DebugSink>([weak](std::string_view text) {
    if (auto impl = weak.lock()) {
      std::lock_guard guard(impl->mutex);
      impl->text.append(text);
    }
  });
  m_impl->previous = ExchangeSink(std::move(sink));
}

DebugCapture::~DebugCapture() { ExchangeSink(std::move(m_impl->previous)); }

std::string DebugCapture::Text() const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->text;
}

bool DebugCapture::Contains(std::string_view needle) const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->text.find(needle) != std::string::npos;
}

}  // namespace win
