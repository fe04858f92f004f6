#pragma once
// SIGTERM, SIGINT and SIGHUP end Console through its orderly exit rather than at once: the
// handler only writes the signal's number into a pipe, and the GUI thread reads it from there
// with a socket notifier and calls the owner's function.
#include <QSocketNotifier>
#include <functional>
#include <memory>

class CStopSignals {
 public:
  // Needs the Qt application. The signals keep their previous handling until then.
  explicit CStopSignals(std::function<void(int)> onSignal);
  ~CStopSignals();
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

 private:
  void Read();

  std::function<void(int)> m_onSignal;
  std::unique_ptr<QSocketNotifier> m_notifier;
};
