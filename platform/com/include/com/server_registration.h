#pragma once
// What an in-process server's DllRegisterServer enters in HKCR and DllUnregisterServer removes:
// the class with its ProgID, library file and threading model, its default interface and its
// type library.
#include "com/objbase.h"

namespace com {

struct ServerRegistration {
  CLSID clsid;
  const char* progId;
  const char* library;  // file name only; loaded from LibraryFolder()
  const char* threadingModel;
  IID iid;
  const char* interfaceName;
  GUID libid;
  const char* typeLibVersion;  // "major.minor"
  const char* typeLibHelp;
};

// S_OK, or SELFREG_E_CLASS when a key could not be written; a failed registration leaves
// nothing behind.
HRESULT RegisterServer(const ServerRegistration& server);
// S_OK also when nothing was registered.
HRESULT UnregisterServer(const ServerRegistration& server);

}  // namespace com
