#pragma once
// Console's TAPI events run on the GUI thread: the Qt event loop watches the session's event
// descriptor and each wake-up dispatches what is queued, as TAPI's hidden window does with its
// messages on Windows. Nested loops (a reply wait) dispatch through the same notifier.
#include <memory>

class CTAPILine;
class QSocketNotifier;

class CTapiEventPump {
 public:
  // Watches the session's descriptor when it has one (after CTAPILine::Initialize).
  explicit CTapiEventPump(CTAPILine& tapi);
  ~CTapiEventPump();
  CTapiEventPump(const CTapiEventPump&) = delete;
  CTapiEventPump& operator=(const CTapiEventPump&) = delete;

  bool IsWatching() const;

 private:
  std::unique_ptr<QSocketNotifier> m_notifier;
};
