#pragma once
// The GUI thread's message loop: nested loops for waits that keep the windows alive, and work
// handed to the GUI thread from other threads (Qt widgets live on the GUI thread only).
#include <functional>

namespace ui {

// True on the thread that runs the application's event loop.
bool IsGuiThread();

// Dispatches messages, timers and events until done() is true. done() is checked after each
// batch of events, so it must become true through something the loop handles (a message,
// a timer, queued work) or be followed by WakeMessageLoop(). GUI thread only.
void PumpMessagesUntil(const std::function<bool()>& done);

// One turn of the loop: dispatches what has come, or waits up to timeoutMs for the first
// message, timer or event and dispatches that. For a wait of the caller's own that checks its
// condition between turns. GUI thread only.
void PumpMessagesFor(unsigned timeoutMs);

// Makes a waiting PumpMessagesUntil check its condition again. Any thread.
void WakeMessageLoop();

// Runs work on the GUI thread after the events queued before it; any thread, never blocks.
// False when there is no application to run it.
bool PostToGuiThread(std::function<void()> work);

}  // namespace ui
