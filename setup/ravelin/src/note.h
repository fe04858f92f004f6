#pragma once
// Ravelin's debugger lines: plain text, one line each.
#include <string>

#include "win/debug.h"

namespace ravelin {

inline void Note(const std::string& line) { OutputDebugStringA((line + "\n").c_str()); }

}  // namespace ravelin
