#pragma once
// The server libraries this process has loaded, by file name. Each is mapped once and kept.
#include <string>

#include "win/types.h"

namespace com {

// The library's DllGetClassObject, or a failure: CO_E_DLLNOTFOUND when the name is not a plain
// file name or the library does not load from LibraryFolder(), CO_E_ERRORINDLL when it lacks the
// export.
HRESULT LoadServerLibrary(const std::string& fileName, void** getClassObject);

}  // namespace com
