/*
 * Passes the text to OutputDebugStringA, which stops at an embedded zero byte.
 */
#include "debug_note.h"

#include "win/debug.h"

namespace db {

void DebugNote(const std::string& text) { OutputDebugStringA(text.c_str()); }

}  // namespace db
