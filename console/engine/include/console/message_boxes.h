#pragma once
// Message boxes from string ids.
#include "console/console_ui.h"
#include "console/views.h"
#include "win/types.h"

// A message box over owner with the text of textId, captioned with the application title.
// 0, with nothing shown, when owner is not a window (yet).
int MessageBoxFromIds(IConsoleUi& ui, IConsoleWindow* owner, UINT textId, UINT type);
