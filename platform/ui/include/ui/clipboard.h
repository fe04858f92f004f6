#pragma once
// Named clipboard formats for drag and drop inside the program (Qt's MIME data carries them).
#include <string>

#include "win/types.h"

// The same name (without regard to case) always gives the same id, from 0xC000 up; 0 for an
// empty name.
UINT RegisterClipboardFormat(const char* name);
// The name of a registered format; empty for an unknown id.
std::string GetClipboardFormatName(UINT format);

namespace ui {
// The MIME type that carries a registered format in QMimeData.
std::string ClipboardFormatMimeType(UINT format);
}  // namespace ui
