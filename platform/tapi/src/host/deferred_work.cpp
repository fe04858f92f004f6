// Work that must not run inside a provider callback runs on the host's own worker thread.

#include "host/host_impl.h"

namespace tapi {

TapiHost::Impl::Impl() {
  worker = std::thread([this] {
    std::unique_lock l(workLock);
    for (;;) {
      workReady.wait(l, [this] { return workStop || !work.empty(); });
      if (work.empty()) return;
      auto job = std::move(work.front());
      work.pop_front();
      l.unlock();
      job();
      l.lock();
    }
  });
}

TapiHost::Impl::~Impl() {
  {
    std::lock_guard l(workLock);
    workStop = true;
  }
  workReady.notify_all();
  worker.join();
}

void TapiHost::Impl::Defer(std::function<void()> job) {
  {
    std::lock_guard l(workLock);
    work.push_back(std::move(job));
  }
  workReady.notify_all();
}

}  // namespace tapi
