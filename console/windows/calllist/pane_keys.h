#pragma once
// The keys a pane hands to the main frame: Return, Delete, Insert, Hangul and the input
// method's process key as virtual keys, typed characters as WMUSER_CHAR.
#include <string>

#include "win/types.h"

inline constexpr WPARAM PANE_VK_RETURN = 0x0D;
inline constexpr WPARAM PANE_VK_DELETE = 0x2E;
inline constexpr WPARAM PANE_VK_PROCESSKEY = 0xE5;

// The virtual key of a Qt key that the frame takes, 0 for any other.
WPARAM PaneVirtualKey(int qtKey);
// Posts each printable character of text to the main frame as WMUSER_CHAR, logging as the
// named view; false when there was none.
bool PostPaneChars(const char* viewName, const std::string& text);
// A virtual key (vk not 0) or the typed characters to the main frame; false when there was
// nothing to post.
bool PostPaneKey(const char* viewName, WPARAM vk, const std::string& text);
void PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam);
