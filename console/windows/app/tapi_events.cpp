#include "windows/app/tapi_events.h"

#include <QSocketNotifier>

#include "console/tapi_line.h"

CTapiEventPump::CTapiEventPump(CTAPILine& tapi) {
  const int fd = tapi.GetEventDescriptor();
  if (fd < 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QSocketNotifier* notifier = m_notifier.get();
  QObject::connect(notifier, &QSocketNotifier::activated, [&tapi, notifier] {
    // Once the session is shut down its descriptor is no longer TAPI's to watch.
    if (tapi.DispatchEvents() < 0) notifier->setEnabled(false);
  });
}

CTapiEventPump::~CTapiEventPump() = default;

bool CTapiEventPump::IsWatching() const { return m_notifier && m_notifier->isEnabled(); }
