#pragma once
// Per-thread message queues, like Windows thread messages. A thread's queue is created by its
// first PeekMessage or GetMessage call (or by win::Thread::Start for the threads it starts).
#include "win/types.h"

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
  void* hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

// FALSE when the thread has no queue (unknown or ended thread).
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Blocks until a message arrives; returns 0 for WM_QUIT, else nonzero.
BOOL GetMessage(MSG* msg);
// Waits at most the given time; FALSE on time-out. Returns TRUE for WM_QUIT too.
BOOL GetMessageTimeout(MSG* msg, DWORD milliseconds);
BOOL PeekMessage(MSG* msg, UINT removeFlag);
void PostQuitMessage(int exitCode);
