#pragma once
// The events through which the link's start is followed: the end of the device download, the
// switch version, and the two results that the provider's device enumeration waits for. All are
// manual reset and start clear.
#include "win/sync.h"

// Set by the event handler when the exchange ends its device list.
extern win::Event gEventDeviceListDone;
// Set by the line handler when the switch version has arrived.
extern win::Event gEventSwitchVersionDone;
// Set by the supervisor when the system data are ready; cleared when the event handler starts.
extern win::Event gEventSystemDataReady;
// Set by the supervisor when the device list did not arrive; cleared when the event handler
// starts.
extern win::Event gEventDownloadFailed;
