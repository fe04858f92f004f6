#include "win/registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "registry_storage.h"
#include "registry_tree.h"
#include "win/paths.h"

using win::detail::FoldName;
using win::detail::RegistryStorage;
using win::detail::RegistryTree;
using win::detail::RegKeyData;
using win::detail::RegValue;

enum class RegRoot { Machine, User };

struct RegKey {
  RegRoot root;
  std::string path;  // relative to the root's file; empty for HKLM and HKCU themselves
  bool predefined;
  REGSAM sam;
};

namespace {

constexpr std::string_view kClassesPath = "Software\\Classes";

RegKey gClassesRoot{RegRoot::Machine, std::string(kClassesPath), true, KEY_ALL_ACCESS};
RegKey gCurrentUser{RegRoot::User, "", true, KEY_ALL_ACCESS};
RegKey gLocalMachine{RegRoot::Machine, "", true, KEY_ALL_ACCESS};

std::mutex gHandlesLock;
std::unordered_map<const RegKey*, std::unique_ptr<RegKey>> gHandles;

// A copy of what the handle names, so that a handle closed by another thread is never touched.
std::optional<RegKey> Lookup(HKEY key) {
  if (key == &gClassesRoot || key == &gCurrentUser || key == &gLocalMachine) return *key;
  std::lock_guard lock(gHandlesLock);
  const auto it = gHandles.find(key);
  if (it == gHandles.end()) return std::nullopt;
  return *it->second;
}

HKEY NewHandle(RegKey key) {
  auto owned = std::make_unique<RegKey>(std::move(key));
  HKEY handle = owned.get();
  std::lock_guard lock(gHandlesLock);
  gHandles.emplace(handle, std::move(owned));
  return handle;
}

bool Allowed(const RegKey& key, REGSAM need) { return key.predefined || (key.sam & need) == need; }

RegistryStorage StorageOf(RegRoot root) {
  if (root == RegRoot::Machine) return RegistryStorage(win::RegistryFolder() / "HKLM.reg", 0644);
  return RegistryStorage(win::UserConfigFolder() / "HKCU.reg", 0600);
}

// The path of subKey below base, relative to base's file.
LONG Resolve(const RegKey& base, const char* subKey, std::string* path) {
  std::string relative;
  if (subKey && !win::detail::CanonicalPath(subKey, &relative)) return ERROR_INVALID_PARAMETER;
  *path = base.path;
  if (!relative.empty()) {
    if (!path->empty()) *path += '\\';
    *path += relative;
  }
  return ERROR_SUCCESS;
}

// The predefined key itself (HKLM, HKCU, HKCR), which exists even before anything is stored.
bool IsRootOf(const RegKey& base, const std::string& path) {
  return path.empty() || (base.predefined && FoldName(path) == FoldName(base.path));
}

bool KeyPresent(const RegistryTree& tree, const RegKey& base, const std::string& path) {
  return IsRootOf(base, path) || tree.FindKey(path);
}

// The error for a key that is not there: a handle's own key was deleted under it.
LONG MissingKey(const RegKey& base, const std::string& path) {
  return !base.predefined && FoldName(path) == FoldName(base.path) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
}

LONG FindStoredValue(const RegKey& base, const char* subKey, const char* name, RegValue* out) {
  std::string path;
  if (const LONG rc = Resolve(base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  const RegistryTree tree = StorageOf(base.root).Read();
  const RegKeyData* key = tree.FindKey(path);
  if (!key) return KeyPresent(tree, base, path) ? ERROR_FILE_NOT_FOUND : MissingKey(base, path);
  const RegValue* value = RegistryTree::FindValue(*key, name ? name : "");
  if (!value) return ERROR_FILE_NOT_FOUND;
  *out = *value;
  return ERROR_SUCCESS;
}

// Sets a value on the key at subKey below base; create makes the key when it is missing.
LONG StoreValue(const RegKey& base, const char* subKey, bool create, RegValue value) {
  std::string path;
  if (const LONG rc = Resolve(base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  if (path.empty()) return ERROR_ACCESS_DENIED;
  create = create || base.predefined;
  return StorageOf(base.root).Update([&](RegistryTree& tree, bool* changed) {
    RegKeyData* key = tree.FindKey(path);
    bool created = false;
    if (!key && !create) return MissingKey(base, path);
    if (!key) key = &tree.CreateKey(path, &created);
    RegistryTree::SetValue(*key, std::move(value));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG MakeValue(const char* name, DWORD type, const BYTE* data, DWORD cbData, RegValue* out) {
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  out->name = name ? name : "";
  out->type = type;
  out->data.assign(data, data + cbData);
  // Text always ends in its zero, so that a reader never runs off the end of it.
  if (type == REG_SZ && (out->data.empty() || out->data.back() != 0)) out->data.push_back(0);
  return ERROR_SUCCESS;
}

// Copies value data the Win32 way: data may be null to ask for the size only.
LONG CopyData(const RegValue& value, DWORD* type, BYTE* data, DWORD* cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  if (type) *type = value.type;
  if (!cbData) return ERROR_SUCCESS;
  const auto size = static_cast<DWORD>(value.data.size());
  if (data && *cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, value.data.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

// Copies an enumerated name with its zero; *cchName becomes its length without the zero.
LONG CopyName(const std::string& text, char* name, DWORD* cchName) {
  if (text.size() + 1 > *cchName) return ERROR_MORE_DATA;
  std::memcpy(name, text.c_str(), text.size() + 1);
  *cchName = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

const char* RootName(const RegKey& key) {
  if (key.predefined && key.path == kClassesPath) return "HKEY_CLASSES_ROOT";
  return key.root == RegRoot::Machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &gClassesRoot;
const HKEY HKEY_CURRENT_USER = &gCurrentUser;
const HKEY HKEY_LOCAL_MACHINE = &gLocalMachine;

LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD options, REGSAM sam, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path;
  if (const LONG rc = Resolve(*base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  const RegistryTree tree = StorageOf(base->root).Read();
  if (const RegKeyData* key = tree.FindKey(path)) {
    path = key->path;
  } else if (!IsRootOf(*base, path)) {
    return MissingKey(*base, path);
  }
  *result = NewHandle(RegKey{base->root, path, false, sam});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM sam,
                    void* security, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path;
  if (const LONG rc = Resolve(*base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  bool created = false;
  if (!IsRootOf(*base, path)) {
    if (!Allowed(*base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    const LONG rc = StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
      if (!KeyPresent(tree, *base, base->path)) return ERROR_KEY_DELETED;
      path = tree.CreateKey(path, &created).path;
      *changed = created;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(RegKey{base->root, path, false, sam});
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == &gClassesRoot || key == &gCurrentUser || key == &gLocalMachine) return ERROR_SUCCESS;
  std::lock_guard lock(gHandlesLock);
  const auto it = gHandles.find(key);
  if (it == gHandles.end()) return ERROR_INVALID_HANDLE;
  gHandles.erase(it);
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* cbData) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  RegValue value;
  if (const LONG rc = FindStoredValue(*base, nullptr, valueName, &value); rc != ERROR_SUCCESS) return rc;
  return CopyData(value, type, data, cbData);
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  RegValue value;
  if (const LONG rc = MakeValue(valueName, type, data, cbData, &value); rc != ERROR_SUCCESS) return rc;
  return StoreValue(*base, nullptr, false, std::move(value));
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
    RegKeyData* stored = tree.FindKey(base->path);
    if (!stored) return KeyPresent(tree, *base, base->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (!RegistryTree::DeleteValue(*stored, valueName ? valueName : "")) return ERROR_FILE_NOT_FOUND;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKey(HKEY root, const char* subKey) {
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (const LONG rc = Resolve(*base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  if (IsRootOf(*base, path)) return ERROR_ACCESS_DENIED;
  return StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
    if (!tree.FindKey(path)) return ERROR_FILE_NOT_FOUND;
    if (tree.HasSubKeys(path)) return ERROR_ACCESS_DENIED;
    tree.DeleteTree(path);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* className,
                  DWORD* cchClass, void* lastWriteTime) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  const RegistryTree tree = StorageOf(base->root).Read();
  if (!KeyPresent(tree, *base, base->path)) return ERROR_KEY_DELETED;
  const std::vector<std::string> names = tree.SubKeyNames(base->path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  if (className && cchClass && *cchClass) *className = '\0';
  if (cchClass) *cchClass = 0;
  return CopyName(names[index], name, cchName);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* cbData) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || !cchName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  const RegistryTree tree = StorageOf(base->root).Read();
  if (!KeyPresent(tree, *base, base->path)) return ERROR_KEY_DELETED;
  const RegKeyData* stored = tree.FindKey(base->path);
  if (!stored || index >= stored->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = stored->values[index];
  if (const LONG rc = CopyName(value.name, name, cchName); rc != ERROR_SUCCESS) return rc;
  return CopyData(value, type, data, cbData);
}

namespace win {

namespace {

bool ReadTyped(HKEY root, const std::string& key, const std::string& value, DWORD type, RegValue* out) {
  const auto base = Lookup(root);
  return base && FindStoredValue(*base, key.c_str(), value.c_str(), out) == ERROR_SUCCESS &&
         out->type == type;
}

bool WriteTyped(HKEY root, const std::string& key, const std::string& value, DWORD type, const BYTE* data,
                std::size_t size) {
  const auto base = Lookup(root);
  RegValue stored;
  return base && MakeValue(value.c_str(), type, data, static_cast<DWORD>(size), &stored) == ERROR_SUCCESS &&
         StoreValue(*base, key.c_str(), true, std::move(stored)) == ERROR_SUCCESS;
}

}  // namespace

bool RegReadString(HKEY root, const std::string& key, const std::string& value, std::string* out) {
  RegValue stored;
  if (!ReadTyped(root, key, value, REG_SZ, &stored)) return false;
  const auto* text = reinterpret_cast<const char*>(stored.data.data());
  if (out) out->assign(text, strnlen(text, stored.data.size()));
  return true;
}

bool RegReadDword(HKEY root, const std::string& key, const std::string& value, DWORD* out) {
  RegValue stored;
  if (!ReadTyped(root, key, value, REG_DWORD, &stored) || stored.data.size() != sizeof(DWORD)) return false;
  if (out) std::memcpy(out, stored.data.data(), sizeof(DWORD));
  return true;
}

bool RegReadBinary(HKEY root, const std::string& key, const std::string& value, std::vector<BYTE>* out) {
  RegValue stored;
  if (!ReadTyped(root, key, value, REG_BINARY, &stored)) return false;
  if (out) *out = std::move(stored.data);
  return true;
}

bool RegWriteString(HKEY root, const std::string& key, const std::string& value, const std::string& data) {
  return WriteTyped(root, key, value, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), data.size() + 1);
}

bool RegWriteDword(HKEY root, const std::string& key, const std::string& value, DWORD data) {
  return WriteTyped(root, key, value, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

bool RegWriteBinary(HKEY root, const std::string& key, const std::string& value,
                    const std::vector<BYTE>& data) {
  return WriteTyped(root, key, value, REG_BINARY, data.data(), data.size());
}

bool RegKeyExists(HKEY root, const std::string& key) {
  const auto base = Lookup(root);
  std::string path;
  if (!base || Resolve(*base, key.c_str(), &path) != ERROR_SUCCESS) return false;
  return KeyPresent(StorageOf(base->root).Read(), *base, path);
}

bool RegDeleteTree(HKEY root, const std::string& key) {
  const auto base = Lookup(root);
  std::string path;
  if (!base || Resolve(*base, key.c_str(), &path) != ERROR_SUCCESS || IsRootOf(*base, path)) return false;
  return StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
    if (!tree.FindKey(path)) return ERROR_FILE_NOT_FOUND;
    tree.DeleteTree(path);
    *changed = true;
    return ERROR_SUCCESS;
  }) == ERROR_SUCCESS;
}

bool RegExportText(HKEY root, const std::string& key, std::string* out) {
  const auto base = Lookup(root);
  std::string path;
  if (!base || !out || Resolve(*base, key.c_str(), &path) != ERROR_SUCCESS) return false;
  const RegistryTree tree = StorageOf(base->root).Read();
  if (const RegKeyData* stored = tree.FindKey(path)) {
    path = stored->path;
  } else if (!IsRootOf(*base, path)) {
    return false;
  }
  // Sections are named from the root the caller used: below HKCR without "Software\Classes".
  std::string prefix = RootName(*base);
  const std::size_t hidden = base->predefined ? base->path.size() : 0;
  if (path.size() > hidden) prefix += '\\' + path.substr(hidden ? hidden + 1 : 0);
  if (path.empty()) prefix += '\\';
  *out = "; Harborline registry export\n\n";
  *out += tree.Write(path, prefix);
  return true;
}

}  // namespace win
