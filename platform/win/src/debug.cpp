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

bool SinkPresent() { return Slot().present.load(std::memory_order_acquire); }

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

// Any non-empty value sends the output to stderr as well.
constexpr std::string_view kDebugVariable = "HARBORLINE_DEBUG";
// "<process id>:<descriptor>", so that a child that inherits the variable does not write into
// whatever its own descriptor of that number is; then the marks, each after a line feed.
constexpr std::string_view kPipeVariable = "HARBORLINE_DEBUG_PIPE";

// getenv for both variables, looked up again only when the environment changed where it
// matters: setenv and putenv give a variable a new entry, unsetenv moves the entries after it
// down (the last one among them too) and a new variable comes after the last. Every output asks
// it, and getenv walks the whole environment. Kept per thread; constant-initialised, so that a
// thread's copy costs no guard.
class DebugEnvironment {
 public:
  struct Values {
    const char* debug;
    const char* pipe;
  };

  Values Get() {
    char** env = environ;
    if (!Unchanged(env)) Look(env);
    return {Value(m_debug, kDebugVariable), Value(m_pipe, kPipeVariable)};
  }

 private:
  struct Entry {
    std::size_t index = 0;
    const char* text = nullptr;  // "NAME=value", or none
  };

  bool Unchanged(char** env) const {
    return env != nullptr && env == m_environ && env[m_end] == nullptr &&
           (m_end == 0 || env[m_end - 1] == m_last) &&
           (m_debug.text == nullptr || env[m_debug.index] == m_debug.text) &&
           (m_pipe.text == nullptr || env[m_pipe.index] == m_pipe.text);
  }

  static const char* Value(const Entry& entry, std::string_view name) {
    return entry.text ? entry.text + name.size() + 1 : nullptr;
  }

  static bool Names(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name);
  }

  [[gnu::noinline, gnu::cold]] void Look(char** env) {
    m_environ = env;
    m_debug = {};
    m_pipe = {};
    m_end = 0;
    m_last = nullptr;
    if (env == nullptr) return;
    for (; env[m_end] != nullptr; ++m_end) {
      const std::string_view entry = env[m_end];
      if (!m_debug.text && Names(entry, kDebugVariable)) m_debug = {m_end, env[m_end]};
      if (!m_pipe.text && Names(entry, kPipeVariable)) m_pipe = {m_end, env[m_end]};
    }
    if (m_end > 0) m_last = env[m_end - 1];
  }

  char** m_environ = nullptr;
  std::size_t m_end = 0;         // the index of the closing null entry
  const char* m_last = nullptr;  // the entry before it
  Entry m_debug;
  Entry m_pipe;
};

thread_local constinit DebugEnvironment tEnvironment;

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

const DebugPipeTarget kNoPipe;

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

// value: the pipe variable's.
const DebugPipeTarget& DebugPipe(const char* value) {
  // Parsed again only for another entry or another process (a forked child keeps this thread's
  // copy).
  thread_local const char* parsedValue = nullptr;
  thread_local long parsedPid = 0;
  thread_local DebugPipeTarget target;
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

// text is taken only once some target wants it: with none (the usual case outside tests) an
// output costs the two checks and not even its length.
template <class Text>
void Emit(Text text) {
  const DebugEnvironment::Values values = tEnvironment.Get();
  const DebugPipeTarget& pipe = values.pipe ? DebugPipe(values.pipe) : kNoPipe;
  const bool toStderr = values.debug && *values.debug;
  if (pipe.fd < 0 && !toStderr && !SinkPresent()) return;
  const std::string_view whole = text();
  if (pipe.fd >= 0 && pipe.Wants(whole.substr(0, PIPE_BUF - 1))) {
    // Each output is one line there; one write of at most PIPE_BUF bytes is never mixed with
    // another thread's.
    std::string line(whole.substr(0, PIPE_BUF - 1));
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    [[maybe_unused]] const ssize_t written = ::write(pipe.fd, line.data(), line.size());
  }
  if (toStderr) {
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
  }
  // Called outside the slot's lock, so a sink may itself write debugger output.
  if (auto sink = CurrentSink()) (*sink)(whole);
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (text) Emit([text] { return std::string_view(text); });
}

void OutputDebugStringW(const WCHAR* text) {
  if (!text) return;
  std::string converted;
  Emit([&]() -> std::string_view {
    converted = win::Utf16ToUtf8(std::u16string_view(text, win::WcsLen(text)));
    return converted;
  });
}

namespace win {

int RouteDebugOutputToPipe(const std::vector<std::string>& marks) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string value = std::to_string(::getpid()) + ":" + std::to_string(fds[1]);
  for (const std::string& mark : marks) value += "\n" + mark;
  ::setenv(kPipeVariable.data(), value.c_str(), 1);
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
