/*
 * Implements the Win32 registry calls over two files, one for HKLM and one for HKCU, with typed
 * helpers in namespace win. A handle is only a name: a root, a path and an access mask. No tree is
 * kept between calls, so an operation looks up the handle, resolves the sub key to a full path,
 * then reads the file or edits its tree inside one Update, whose callback returns the result and
 * reports through changed whether it edited anything. HKCR is a view of Software\Classes in the
 * HKLM file. The handle lock covers the table alone and is released before storage is touched.
 */
#include "win/registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "registry_storage.h"
#include "registry_tree.h"
#include "win/paths.h"

using win::RegValue;
using win::RegValues;
using win::detail::FoldName;
using win::detail::RegistryStorage;
using win::detail::RegistryTree;
using win::detail::RegKeyNode;

enum class RegRoot { Machine, User };

struct RegKey {
  RegRoot root;
  std::string path;  // relative to the root's file; empty for HKLM and HKCU themselves
  // One of the three fixed roots: it passes access checks, stays open through RegCloseKey and
  // counts as present with nothing stored.
  bool predefined;
  // Recorded as the caller asked for it when the handle was made; Allowed consults it on later
  // calls.
  REGSAM sam;
};

namespace {

constexpr std::string_view kClassesPath = "Software\\Classes";

// The one predefined key with a path of its own, so a test for an empty path is not enough to
// recognise a root.
RegKey gClassesRoot{RegRoot::Machine, std::string(kClassesPath), true, KEY_ALL_ACCESS};
RegKey gCurrentUser{RegRoot::User, "", true, KEY_ALL_ACCESS};
RegKey gLocalMachine{RegRoot::Machine, "", true, KEY_ALL_ACCESS};

std::mutex gHandlesLock;
// Owns the opened handles, each filed under its own address, which is the HKEY the caller holds.
std::unordered_map<const RegKey*, std::unique_ptr<RegKey>> gHandles;

// A copy of what the handle names, so that a handle closed by another thread is never touched.
std::optional<RegKey> Lookup(HKEY key) {
  if (key == &gClassesRoot || key == &gCurrentUser || key == &gLocalMachine) return *key;
  std::lock_guard lock(gHandlesLock);
  // The caller's pointer is compared, not followed, until the table shows that it is live.
  const auto it = gHandles.find(key);
  if (it == gHandles.end()) return std::nullopt;
  return *it->second;
}

HKEY NewHandle(RegKey key) {
  auto owned = std::make_unique<RegKey>(std::move(key));
  // Taken before owned is moved from; the move does not change the object's address.
  HKEY handle = owned.get();
  std::lock_guard lock(gHandlesLock);
  gHandles.emplace(handle, std::move(owned));
  return handle;
}

// Every bit of need must be there: asking for query and set together fails on a handle opened with
// only one of them.
bool Allowed(const RegKey& key, REGSAM need) { return key.predefined || (key.sam & need) == need; }

// With HARBORLINE_ROOT set, both folders are the same one, and the differing file names keep the
// roots apart.
RegistryStorage StorageOf(RegRoot root) {
  if (root == RegRoot::Machine) return RegistryStorage(win::RegistryFolder() / "HKLM.reg", 0644);
  return RegistryStorage(win::UserConfigFolder() / "HKCU.reg", 0600);
}

// The path of subKey below base, relative to base's file; the limits on names and depth hold
// for the whole path.
LONG Resolve(const RegKey& base, const char* subKey, std::string* path) {
  // Under HKCR, ".txt" becomes "Software\Classes\.txt". HKLM and HKCU have an empty base, so there
  // the joined text begins with a backslash before CanonicalPath sees it. A null subKey names the
  // base itself.
  std::string joined = base.path;
  if (subKey) {
    joined += '\\';
    joined += subKey;
  }
  return win::detail::CanonicalPath(joined, path) ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// The predefined key itself (HKLM, HKCU, HKCR), which exists even before anything is stored.
bool IsRootOf(const RegKey& base, const std::string& path) {
  // HKCR with a null sub key resolves to its own path and is a root; an ordinary handle on
  // Software\Classes resolves to the same path but is not, so its key must really be stored.
  return path.empty() || (base.predefined && FoldName(path) == FoldName(base.path));
}

bool KeyPresent(const RegistryTree& tree, const RegKey& base, const std::string& path) {
  return IsRootOf(base, path) || tree.FindKey(path);
}

// The error for a key that is not there: a handle's own key was deleted under it.
LONG MissingKey(const RegKey& base, const std::string& path) {
  // For an ordinary handle on A\B, a missing A\B gives ERROR_KEY_DELETED and a missing A\B\C gives
  // ERROR_FILE_NOT_FOUND.
  return !base.predefined && FoldName(path) == FoldName(base.path) ? ERROR_KEY_DELETED
                                                                   : ERROR_FILE_NOT_FOUND;
}

// The values of the key at subKey below base, from one read of its file.
LONG ReadKeyValues(const RegKey& base, const char* subKey, RegValues* out) {
  std::string path;
  if (const LONG rc = Resolve(base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  RegistryTree tree;
  if (const LONG rc = StorageOf(base.root).Read(&tree); rc != ERROR_SUCCESS) return rc;
  const RegKeyNode* key = tree.FindKey(path);
  // A root with nothing stored succeeds and leaves out untouched, so callers pass in an empty set.
  if (!key) return IsRootOf(base, path) ? ERROR_SUCCESS : MissingKey(base, path);
  *out = key->values;
  return ERROR_SUCCESS;
}

LONG FindStoredValue(const RegKey& base, const char* subKey, const char* name, RegValue* out) {
  RegValues values;
  if (const LONG rc = ReadKeyValues(base, subKey, &values); rc != ERROR_SUCCESS) return rc;
  const RegValue* value = values.Find(name ? name : "");
  if (!value) return ERROR_FILE_NOT_FOUND;
  *out = *value;
  return ERROR_SUCCESS;
}

// Sets a value on the key at subKey below base; create makes the key when it is missing.
LONG StoreValue(const RegKey& base, const char* subKey, bool create, RegValue value) {
  std::string path;
  if (const LONG rc = Resolve(base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  // HKLM and HKCU themselves take no values; HKCR does, since its path is not empty.
  if (path.empty()) return ERROR_ACCESS_DENIED;
  // HKCR may be written before Software\Classes is stored, so a predefined base creates its key.
  create = create || base.predefined;
  return StorageOf(base.root).Update([&](RegistryTree& tree, bool* changed) {
    RegKeyNode* key = tree.FindKey(path);
    bool created = false;
    // Without create, a write through a handle whose key was deleted fails instead of bringing the
    // key back.
    if (!key && !create) return MissingKey(base, path);
    if (!key) key = &tree.CreateKey(path, &created);
    // Moves the value out of the capture, so the callback can supply it only once.
    key->values.Set(std::move(value));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG MakeValue(const char* name, DWORD type, const BYTE* data, DWORD cbData, RegValue* out) {
  // Null data with a zero size is allowed and makes an empty value.
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && cbData != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  out->name = name ? name : "";
  out->type = type;
  // A REG_SZ of "ab" passed with size 2 is stored as 3 bytes, and so is one passed with size 3
  // that includes its zero. Other types are kept byte for byte.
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
  // Nothing is copied into a buffer that is too small: a 10-byte value and a 4-byte buffer give
  // ERROR_MORE_DATA with *cbData set to 10, while *type is already filled in.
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
  // "Software" needs *cchName to be at least 9 and sets it to 8. On failure *cchName is unchanged,
  // so unlike CopyData this does not tell the caller the size needed.
  if (text.size() + 1 > *cchName) return ERROR_MORE_DATA;
  std::memcpy(name, text.c_str(), text.size() + 1);
  *cchName = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

const char* RootName(const RegKey& key) {
  // An ordinary handle on Software\Classes is still named from HKEY_LOCAL_MACHINE; only the
  // predefined key goes by the HKCR name.
  if (key.predefined && key.path == kClassesPath) return "HKEY_CLASSES_ROOT";
  return key.root == RegRoot::Machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &gClassesRoot;
const HKEY HKEY_CURRENT_USER = &gCurrentUser;
const HKEY HKEY_LOCAL_MACHINE = &gLocalMachine;

// Opens without creating. The new handle is an ordinary one even when it names a root, so it is
// bound by sam and has to be closed.
LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD options, REGSAM sam, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path;
  if (const LONG rc = Resolve(*base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  RegistryTree tree;
  if (const LONG rc = StorageOf(base->root).Read(&tree); rc != ERROR_SUCCESS) return rc;
  std::string stored;
  if (tree.FindKey(path, &stored)) {
    // The handle takes the path as the tree reports it, not as the caller spelled it.
    path = stored;
  } else if (!IsRootOf(*base, path)) {
    return MissingKey(*base, path);
  }
  *result = NewHandle(RegKey{base->root, path, false, sam});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD reserved, char* className, DWORD options,
                    REGSAM sam, void* security, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path;
  if (const LONG rc = Resolve(*base, subKey, &path); rc != ERROR_SUCCESS) return rc;
  bool created = false;
  // A root counts as existing, so it needs no right and no update, and is reported as opened.
  if (!IsRootOf(*base, path)) {
    // Required even if the key turns out to exist, because that is not known until the file is
    // read.
    if (!Allowed(*base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    const LONG rc = StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
      // Stops a sub key from being created through a handle whose own key was deleted, which would
      // bring the parent back.
      if (!KeyPresent(tree, *base, base->path)) return ERROR_KEY_DELETED;
      std::string stored;
      // An existing key is found rather than replaced: created stays false, so the tree is
      // reported unchanged and the disposition says opened.
      tree.CreateKey(path, &created, &stored);
      path = std::move(stored);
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
  // Frees the RegKey; calls in other threads that have passed Lookup carry on with their copies.
  gHandles.erase(it);
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* cbData) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // Refused before the file is read; CopyData makes the same check, but only once a value has been
  // found.
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  RegValue value;
  if (const LONG rc = FindStoredValue(*base, nullptr, valueName, &value); rc != ERROR_SUCCESS)
    return rc;
  return CopyData(value, type, data, cbData);
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  RegValue value;
  if (const LONG rc = MakeValue(valueName, type, data, cbData, &value); rc != ERROR_SUCCESS)
    return rc;
  return StoreValue(*base, nullptr, false, std::move(value));
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
    RegKeyNode* stored = tree.FindKey(base->path);
    // A root with nothing stored merely lacks the value, while for any other handle the key itself
    // is gone.
    if (!stored)
      return KeyPresent(tree, *base, base->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (!stored->values.Remove(valueName ? valueName : "")) return ERROR_FILE_NOT_FOUND;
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
    // Only a key without sub keys can go this way: with A\B stored, deleting A is refused.
    // RegDeleteTree removes both.
    if (tree.HasSubKeys(path)) return ERROR_ACCESS_DENIED;
    tree.DeleteTree(path);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved,
                  char* className, DWORD* cchClass, void* lastWriteTime) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  RegistryTree tree;
  if (const LONG rc = StorageOf(base->root).Read(&tree); rc != ERROR_SUCCESS) return rc;
  if (!KeyPresent(tree, *base, base->path)) return ERROR_KEY_DELETED;
  // The list is built anew on each call, so deleting while counting up skips names: of A, B and C,
  // once index 0 is deleted, index 1 is C. Delete from the highest index down, or keep asking for
  // index 0.
  const std::vector<std::string> names = tree.SubKeyNames(base->path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  // Key classes are not stored, so the class is reported as empty.
  if (className && cchClass && *cchClass) *className = '\0';
  if (cchClass) *cchClass = 0;
  return CopyName(names[index], name, cchName);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* cbData) {
  const auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || !cchName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  RegistryTree tree;
  if (const LONG rc = StorageOf(base->root).Read(&tree); rc != ERROR_SUCCESS) return rc;
  if (!KeyPresent(tree, *base, base->path)) return ERROR_KEY_DELETED;
  const RegKeyNode* stored = tree.FindKey(base->path);
  // No stored node at this point means a root with nothing in it, which simply has no values to
  // list.
  if (!stored || index >= stored->values.All().size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = stored->values.All()[index];
  // The name is copied before the data, so when CopyData then reports ERROR_MORE_DATA, *cchName
  // has already shrunk. After "Path" it is 4, and a retry needs at least 5, so callers must reset
  // it.
  if (const LONG rc = CopyName(value.name, name, cchName); rc != ERROR_SUCCESS) return rc;
  return CopyData(value, type, data, cbData);
}

namespace win {

namespace {

// Folds every failure into false: a missing key and an unreadable file look alike here, where
// RegReadValues returns the error code.
bool ReadValues(HKEY root, const std::string& key, RegValues* out) {
  const auto base = Lookup(root);
  return base && ReadKeyValues(*base, key.c_str(), out) == ERROR_SUCCESS;
}

bool WriteTyped(HKEY root, const std::string& key, const std::string& value, DWORD type,
                const BYTE* data, std::size_t size) {
  const auto base = Lookup(root);
  RegValue stored;
  // The order matters: base is checked before it is used, and stored is filled before it is moved
  // into StoreValue, which creates the key if it is missing.
  return base &&
         MakeValue(value.c_str(), type, data, static_cast<DWORD>(size), &stored) == ERROR_SUCCESS &&
         StoreValue(*base, key.c_str(), true, std::move(stored)) == ERROR_SUCCESS;
}

}  // namespace

LONG RegReadValues(HKEY root, const std::string& key, RegValues* out) {
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // Read into a local first, so *out keeps its old contents on failure.
  RegValues values;
  if (const LONG rc = ReadKeyValues(*base, key.c_str(), &values); rc != ERROR_SUCCESS) return rc;
  *out = std::move(values);
  return ERROR_SUCCESS;
}

// Runs change on a copy of the key's values within one Update, so the values it sees and the ones
// it replaces come from the same tree.
LONG RegUpdateValues(HKEY root, const std::string& key,
                     const std::function<LONG(RegValues& values)>& change) {
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!Allowed(*base, KEY_QUERY_VALUE | KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::string path;
  if (const LONG rc = Resolve(*base, key.c_str(), &path); rc != ERROR_SUCCESS) return rc;
  if (path.empty()) return ERROR_ACCESS_DENIED;
  return StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
    RegValues values;
    // A missing key starts change off with an empty set, and is created if change succeeds, even
    // when the set stays empty.
    if (const RegKeyNode* stored = tree.FindKey(path)) values = stored->values;
    // An error from change ends the update with the tree untouched and is handed back to the
    // caller.
    if (const LONG rc = change(values); rc != ERROR_SUCCESS) return rc;
    bool created = false;
    // Replaces the whole set, so a value that change removed is gone from the key too.
    tree.CreateKey(path, &created).values = std::move(values);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

bool RegReadString(HKEY root, const std::string& key, const std::string& value, std::string* out) {
  RegValues values;
  return ReadValues(root, key, &values) && values.GetString(value, out);
}

bool RegReadDword(HKEY root, const std::string& key, const std::string& value, DWORD* out) {
  RegValues values;
  return ReadValues(root, key, &values) && values.GetDword(value, out);
}

bool RegReadBinary(HKEY root, const std::string& key, const std::string& value,
                   std::vector<BYTE>* out) {
  RegValues values;
  if (!ReadValues(root, key, &values)) return false;
  const RegValue* stored = values.Find(value);
  // The type must match exactly; text or a number under this name is not returned as bytes.
  if (!stored || stored->type != REG_BINARY) return false;
  // A null out makes this a test for whether the binary value exists.
  if (out) *out = stored->data;
  return true;
}

bool RegWriteString(HKEY root, const std::string& key, const std::string& value,
                    const std::string& data) {
  // The size counts the closing zero, so "abc" is stored as 4 bytes and MakeValue adds nothing.
  return WriteTyped(root, key, value, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                    data.size() + 1);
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
  RegistryTree tree;
  // Roots exist even with nothing stored, but an unreadable file gives false for them as well.
  return StorageOf(base->root).Read(&tree) == ERROR_SUCCESS && KeyPresent(tree, *base, path);
}

bool RegDeleteTree(HKEY root, const std::string& key) {
  const auto base = Lookup(root);
  std::string path;
  // Roots are refused, so a whole file, or all of Software\Classes through HKCR, cannot be wiped
  // by one call.
  if (!base || Resolve(*base, key.c_str(), &path) != ERROR_SUCCESS || IsRootOf(*base, path))
    return false;
  return StorageOf(base->root).Update([&](RegistryTree& tree, bool* changed) {
    if (!tree.FindKey(path)) return ERROR_FILE_NOT_FOUND;
    tree.DeleteTree(path);
    *changed = true;
    return ERROR_SUCCESS;
  }) == ERROR_SUCCESS;
}

LONG RegExportText(HKEY root, const std::string& key, std::string* out) {
  const auto base = Lookup(root);
  if (!base) return ERROR_INVALID_HANDLE;
  std::string path;
  if (!out) return ERROR_INVALID_PARAMETER;
  if (const LONG rc = Resolve(*base, key.c_str(), &path); rc != ERROR_SUCCESS) return rc;
  RegistryTree tree;
  if (const LONG rc = StorageOf(base->root).Read(&tree); rc != ERROR_SUCCESS) return rc;
  std::string stored;
  if (tree.FindKey(path, &stored)) {
    path = stored;
  } else if (!IsRootOf(*base, path)) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Sections are named from the root the caller used: below HKCR without "Software\Classes".
  std::string prefix = RootName(*base);
  // For HKCR and .txt, path is "Software\Classes\.txt" and hidden is 16, so the text from position
  // 17 gives "HKEY_CLASSES_ROOT\.txt". With HKLM hidden is 0 and the full path is kept.
  const std::size_t hidden = base->predefined ? base->path.size() : 0;
  if (path.size() > hidden) prefix += '\\' + path.substr(hidden ? hidden + 1 : 0);
  // Exporting all of HKLM or HKCU leaves the prefix ending in a backslash; HKCR on its own has a
  // path and gets none.
  if (path.empty()) prefix += '\\';
  *out = "; Harborline registry export\n\n";
  *out += tree.Write(path, prefix);
  return ERROR_SUCCESS;
}

}  // namespace win
