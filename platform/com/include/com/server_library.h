#pragma once
// In-process server libraries, loaded by file name from LibraryFolder() (com/objbase.h); each is
// mapped once and kept for the life of the process.
#include <string>

#include "win/types.h"

namespace com {

// The library's export, or a failure: CO_E_DLLNOTFOUND when the name is not a plain file name or
// the library does not load from LibraryFolder(), CO_E_ERRORINDLL when it lacks the export.
HRESULT LoadServerExport(const std::string& fileName, const char* exportName, void** entry);

}  // namespace com
