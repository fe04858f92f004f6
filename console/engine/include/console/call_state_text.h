#pragma once
// The text and icon of a call state.
#include <string>

#include "console/console_ui.h"
#include "win/types.h"

// The string id and list icon of a call state.
UINT CallStateToTextId(DWORD state, int* icon);
// The same with the text loaded.
void CallStateToTextId(IConsoleUi& ui, DWORD state, std::string* text, int* icon);
