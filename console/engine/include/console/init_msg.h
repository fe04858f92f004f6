#pragma once
// The thread that blinks the start-up progress text ("Initializing...") while the document
// starts, and closes the progress window when call processing begins.
#include "console/console_ui.h"
#include "console/string_ids.h"
#include "win/sync.h"

inline constexpr DWORD INIT_MSG_BLINK_MS = 1000;

// The document owns the events: it sets the stop event when call processing starts and waits
// for the done event, which the thread sets once it has asked for the window's close.
struct INITMSGPARAMS {
  win::Event* stopEvent;
  win::Event* doneEvent;
  IConsoleUi* ui;
};

DWORD InitMsgThreadProc(void* params);
