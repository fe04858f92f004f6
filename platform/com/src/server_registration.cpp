/*
 * Writes and removes the registry entries that describe one in-process server: its ProgID, class,
 * interface and type library. RegisterServer writes a table of values in order and, if one fails,
 * calls UnregisterServer to take out what was written.
 */
#include "com/server_registration.h"

#include <string>

#include "win/registry.h"

namespace com {

namespace {

// One registry value to write below HKEY_CLASSES_ROOT.
struct Entry {
  std::string key;
  const char* value;  // "" is the key's default value
  std::string data;
};

}  // namespace

HRESULT RegisterServer(const ServerRegistration& server) {
  const std::string clsidKey = "CLSID\\" + GuidToString(server.clsid);
  const std::string interfaceKey = "Interface\\" + GuidToString(server.iid);
  const std::string libid = GuidToString(server.libid);
  const std::string typeLibKey = "TypeLib\\" + libid + "\\" + server.typeLibVersion;
  const Entry entries[] = {
      {server.progId, "", server.progId},
      {std::string(server.progId) + "\\CLSID", "", GuidToString(server.clsid)},
      {clsidKey, "", server.progId},
      {clsidKey + "\\InprocServer32", "", server.library},
      {clsidKey + "\\InprocServer32", "ThreadingModel", server.threadingModel},
      {clsidKey + "\\ProgID", "", server.progId},
      {clsidKey + "\\TypeLib", "", libid},
      {interfaceKey, "", server.interfaceName},
      {interfaceKey + "\\TypeLib", "", libid},
      {interfaceKey + "\\TypeLib", "Version", server.typeLibVersion},
      {typeLibKey, "", server.typeLibHelp},
      {typeLibKey + "\\0\\win32", "", server.library},
      {typeLibKey + "\\FLAGS", "", "0"},
  };
  for (const Entry& entry : entries) {
    if (win::RegWriteString(HKEY_CLASSES_ROOT, entry.key, entry.value, entry.data)) continue;
    // The cleanup deletes whole keys, so entries that an earlier registration of the same server
    // left there go as well.
    UnregisterServer(server);
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterServer(const ServerRegistration& server) {
  // These four roots cover every key RegisterServer writes. The type library goes with all its
  // versions, since the version is a subkey. Results of the deletes are not looked at, so keys
  // that are already gone do not matter.
  for (const std::string& key :
       {std::string(server.progId), "CLSID\\" + GuidToString(server.clsid),
        "Interface\\" + GuidToString(server.iid), "TypeLib\\" + GuidToString(server.libid)})
    win::RegDeleteTree(HKEY_CLASSES_ROOT, key);
  return S_OK;
}

}  // namespace com
