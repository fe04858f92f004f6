/*
 * Defines four global events, each constructed with the same two flags.
 */
#include "link/start_events.h"

win::Event gEventDeviceListDone{true, false};
win::Event gEventSwitchVersionDone{true, false};
win::Event gEventSystemDataReady{true, false};
win::Event gEventDownloadFailed{true, false};
