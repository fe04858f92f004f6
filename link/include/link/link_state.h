#pragma once
// Process-wide state of the link to the exchange, shared by the link threads, the supervisor
// and the provider's entry points.
#include <atomic>
#include <memory>

#include "link/socket.h"
#include "win/sync.h"

// Set while the link is usable (manual reset).
extern win::Event gEventLinkAvailable;
// Set by the silence watchdog when the link is lost (automatic reset).
extern win::Event gEventLinkFail;
extern std::atomic<int> gbLinkUp;
extern std::atomic<int> gbDownloadDone;
// The link socket, null when there is none. Every user takes its own reference first
// (auto socket = gpTSPSocket.load()), so the object outlives a receive that a close wakes.
extern std::atomic<std::shared_ptr<TSPSocket>> gpTSPSocket;

// Resets the link socket's connection and lets go of it (gpTSPSocket becomes null).
void KSPCloseLinkSocket();
