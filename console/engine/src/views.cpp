#include "console/views.h"

namespace {
// Read and written on the GUI thread only, like the application's main window.
IConsoleFrame* g_pMainFrame = nullptr;
}  // namespace

void SetMainFrame(IConsoleFrame* frame) { g_pMainFrame = frame; }

IConsoleFrame* GetMainFrame() { return g_pMainFrame; }
