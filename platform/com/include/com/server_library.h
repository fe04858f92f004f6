#pragma once
// In-process server libraries, loaded by file name from LibraryFolder() (com/objbase.h); each is
// mapped once and kept for the life of the process.
#include <string>

#include "win/types.h"

namespace com {

// The library's export, or a failure: CO_E_DLLNOTFOUND when the name is not a plain file name or
// the library does not load from LibraryFolder(), CO_E_ERRORINDLL when it lacks the export.
HRESULT LoadServerExport(const std::string& fileName, const char* exportName, void** entry);

// Runs the library's DllRegisterServer, or with unregister its DllUnregisterServer: the failure of
// LoadServerExport, or what the entry point returned.
HRESULT CallServerRegistration(const std::string& fileName, bool unregister);

// Registers the library when progId does not lead to a class with its library, as an
// installation registers its servers: S_FALSE when the class was registered already.
HRESULT RegisterServerIfMissing(const std::string& progId, const std::string& fileName);

}  // namespace com
