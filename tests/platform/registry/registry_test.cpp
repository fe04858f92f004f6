// The registry calls as the system's code uses them: names, missing values, sizes, enumeration,
// deletion and handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contract/settings_key.h"
#include "win/registry.h"

namespace {

// Checks the registry calls against a store that starts empty, mixing two ways in: the
// Windows-style calls, which work on handles, and the win:: helpers, which take a root and a path.
// Data written through one is often read through the other, which shows that both reach the same
// store. Small helpers create a key, set a text and enumerate a subkey by index; a handle that a
// test gets has to be closed by that test. Some tests check that parents are absent or that a list
// ends at an exact index, so keys left by another test would break them.
constexpr const char* kOption = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\Option";

// Opens the key if it exists and makes it otherwise; the disposition tells which, for callers that
// ask. A failure is recorded but does not stop the test, because gtest's ASSERT macros cannot be
// used in a function that returns a value.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &key, disposition),
            ERROR_SUCCESS);
  return key;
}

// Passes the terminating zero as part of the data, so "x" is stored as 2 bytes. The result is
// returned unchecked because some tests expect a refusal. A null name means the key's default
// value.
LONG SetString(HKEY key, const char* name, const char* text) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
}

std::string EnumKey(HKEY key, DWORD index) {
  char name[256];
  DWORD cch = sizeof name;
  return RegEnumKeyEx(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
             ? std::string(name, cch)
             : std::string("<none>");
}

TEST(Registry, NamesIgnoreCaseAndKeepTheCaseFirstWritten) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, kOption);
  ASSERT_EQ(SetString(key, "Path", "/opt/orlen"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "PATH", "/opt/orlen2"), ERROR_SUCCESS);  // the same value
  RegCloseKey(key);

  std::string text;
  EXPECT_TRUE(win::RegReadString(
      HKEY_LOCAL_MACHINE, "software\\KORVANE ELECTRONICS\\orlen desk\\OPTION", "path", &text));
  EXPECT_EQ(text, "/opt/orlen2");

  // Creating the key again in another spelling opens the existing one and must not rename it.
  HKEY again = Create(HKEY_LOCAL_MACHINE, "software\\korvane electronics\\ORLEN DESK\\option");
  char name[32];
  DWORD cch = sizeof name;
  ASSERT_EQ(RegEnumValue(again, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The second write replaced the data but not the name, so the spelling of the first write is
  // listed.
  EXPECT_STREQ(name, "Path");
  // The call left the name's length, 4, in the count; it has to be the capacity again before the
  // next call.
  cch = sizeof name;
  // Nothing at index 1 proves that PATH did not become a second value beside Path.
  EXPECT_EQ(RegEnumValue(again, 1, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(again);

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Korvane Electronics", 0, KEY_READ, &parent),
            ERROR_SUCCESS);
  EXPECT_EQ(EnumKey(parent, 0), "Orlen Desk");
  EXPECT_EQ(EnumKey(parent, 1), "<none>");
  RegCloseKey(parent);
}

TEST(Registry, MissingValueDiffersFromEmptyTextAndFromAnotherType) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, kOption, "Forward Tel", ""));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kOption, "On Answer", 2));
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, kOption, "Stn Password", {1, 2, 3}));

  std::string text = "unchanged";
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, kOption, "Forward Tel", &text));
  EXPECT_EQ(text, "");

  // A value the store does not hold, kept to show below that a failed read leaves the caller's
  // number alone. This is what lets callers set a default first.
  DWORD number = 7;
  std::vector<BYTE> bytes;
  struct Case {
    const char* key;
    const char* value;
  };
  // Four ways to have no text: the value is missing, the key is missing, the value is a number,
  // the value is binary. Stored data is not converted to the type asked for.
  for (const Case& c : {Case{kOption, "DID Redirect"},
                        Case{"SOFTWARE\\Korvane Electronics\\Nothing", "Forward Tel"},
                        Case{kOption, "On Answer"}, Case{kOption, "Stn Password"}}) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(win::RegReadString(HKEY_LOCAL_MACHINE, c.key, c.value, &text));
  }
  EXPECT_FALSE(win::RegReadDword(HKEY_LOCAL_MACHINE, kOption, "Forward Tel", &number));
  EXPECT_FALSE(win::RegReadBinary(HKEY_LOCAL_MACHINE, kOption, "On Answer", &bytes));
  EXPECT_EQ(number, 7u);
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kOption, "On Answer", &number));
  EXPECT_EQ(number, 2u);
  EXPECT_TRUE(win::RegReadBinary(HKEY_LOCAL_MACHINE, kOption, "Stn Password", &bytes));
  EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3}));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kOption, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "DID Redirect", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // Passing no buffer asks just for the size, which is how a caller tells empty text from a
  // missing value: the first succeeds with 1 byte, the second is not found.
  EXPECT_EQ(RegQueryValueEx(key, "Forward Tel", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);  // the terminating zero
  RegCloseKey(key);
}

TEST(Registry, OpeningAMissingKeyFailsAndCreatesNothing) {
  // Starts as something other than null, so that the check below shows the failed open cleared it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing\\Deeper", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Opening must not leave part of the path behind, so both parents are checked as well.
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Missing"));
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software"));

  DWORD disposition = 0;
  // Creating makes the missing parents on the way, but the disposition speaks of the last key in
  // the path.
  key = Create(HKEY_LOCAL_MACHINE, "Software\\Missing\\Deeper", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // Another spelling of the same path finds the key just made, so it is reported as existing.
  key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\missing\\deeper", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  EXPECT_TRUE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Missing"));
  EXPECT_FALSE(win::RegKeyExists(HKEY_CURRENT_USER, "Software\\Missing"));  // HKCU is apart
  // A name the text form cannot hold is refused rather than stored damaged.
  HKEY bad = nullptr;
  // A key's name stands in a section header on one line, so a line break in it is refused. Value
  // names are different: they are quoted and escaped, and may contain one.
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Bad\nName", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &bad, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(bad, nullptr);
}

TEST(Registry, QueryReportsTheSizeNeeded) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, KESTREL_KEY);
  ASSERT_EQ(SetString(key, "IP Address", "127.0.0.1"), ERROR_SUCCESS);
  // Text given without its zero is stored with one.
  ASSERT_EQ(RegSetValueEx(key, "Host", 0, REG_SZ, reinterpret_cast<const BYTE*>("pbx"), 3),
            ERROR_SUCCESS);
  const DWORD port = 8000;
  ASSERT_EQ(RegSetValueEx(key, "Port No", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4),
            ERROR_SUCCESS);
  // A number must be exactly 4 bytes long. The refused call must also leave the earlier value in
  // place, which the later read of 8000 confirms.
  EXPECT_EQ(RegSetValueEx(key, "Port No", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 2),
            ERROR_INVALID_PARAMETER);

  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "IP Address", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Nine characters and the zero.
  EXPECT_EQ(size, 10u);

  BYTE small[4] = {'x', 'x', 'x', 'x'};
  size = sizeof small;
  // A buffer that is too small is an error, but the size still comes back as the full 10, so the
  // caller can allocate that much and ask again.
  EXPECT_EQ(RegQueryValueEx(key, "IP Address", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);

  BYTE exact[10];
  size = sizeof exact;
  ASSERT_EQ(RegQueryValueEx(key, "ip address", nullptr, &type, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::memcmp(exact, "127.0.0.1", 10), 0);

  BYTE host[8];
  size = sizeof host;
  ASSERT_EQ(RegQueryValueEx(key, "Host", nullptr, &type, host, &size), ERROR_SUCCESS);
  // Three bytes were given and four come back, because the added zero is part of the stored data.
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(reinterpret_cast<char*>(host), "pbx");

  DWORD read = 0;
  size = sizeof read;
  ASSERT_EQ(RegQueryValueEx(key, "PORT NO", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read, 8000u);
  // With a buffer but no size the call cannot know how much it may write, so it refuses.
  EXPECT_EQ(RegQueryValueEx(key, "Port No", nullptr, &type, exact, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST(Registry, EnumerationListsSubkeysAndValues) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Korvane Electronics\\Parlant\\UserInfo");
  // Created out of order on purpose: the subkeys are listed by name, not in the order they were
  // made.
  for (const char* sub : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(key, sub));
  RegCloseKey(Create(key, "Alpha\\Inner"));  // a grandchild is not a subkey
  ASSERT_EQ(SetString(key, "AddrNum", "200"), ERROR_SUCCESS);
  const DWORD device = 5;
  ASSERT_EQ(RegSetValueEx(key, "DeviceID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&device), 4),
            ERROR_SUCCESS);
  // The empty name is the key's default value. It is written last and is expected last, as values
  // are listed in the order they were written, unlike subkeys.
  ASSERT_EQ(SetString(key, "", "default"), ERROR_SUCCESS);

  EXPECT_EQ(EnumKey(key, 0), "Alpha");
  EXPECT_EQ(EnumKey(key, 1), "beta");
  EXPECT_EQ(EnumKey(key, 2), "gamma");
  char name[4];
  DWORD cch = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  // The limit is the count passed in, not the real size of the array, which would have been large
  // enough.
  cch = 5;  // "Alpha" needs 6 with its zero
  char wide[8];
  EXPECT_EQ(RegEnumKeyEx(key, 0, wide, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  struct Expected {
    const char* name;
    DWORD type;
    DWORD size;
  };
  // Text sizes include the zero: "200" takes 4 bytes and "default" takes 8.
  const Expected expected[] = {{"AddrNum", REG_SZ, 4}, {"DeviceID", REG_DWORD, 4}, {"", REG_SZ, 8}};
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    char valueName[32];
    cch = sizeof valueName;
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegEnumValue(key, i, valueName, &cch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_STREQ(valueName, expected[i].name);
    EXPECT_EQ(cch, std::strlen(expected[i].name));
    EXPECT_EQ(type, expected[i].type);
    EXPECT_EQ(size, expected[i].size);
    BYTE tiny[2];
    // Two bytes are too few for any of the three values, so each must fail and still report its
    // full size. Both counts are set again because the call before overwrote them.
    size = sizeof tiny;
    cch = sizeof valueName;
    EXPECT_EQ(RegEnumValue(key, i, valueName, &cch, nullptr, &type, tiny, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, expected[i].size);
  }
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST(Registry, DeletesValuesAndKeys) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Tree\\Leaf");
  ASSERT_EQ(SetString(key, "Name", "x"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "NAME"), ERROR_SUCCESS);
  // The value went away under another spelling of its name, so a second delete finds nothing.
  EXPECT_EQ(RegDeleteValue(key, "Name"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(win::RegReadString(HKEY_LOCAL_MACHINE, "Software\\Tree\\Leaf", "Name", nullptr));

  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Tree"),
            ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Tree\\Leaf"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Tree\\Leaf"), ERROR_FILE_NOT_FOUND);
  // The handle still names the deleted key: it does not come back by writing through it.
  EXPECT_EQ(SetString(key, "Name", "y"), ERROR_KEY_DELETED);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree\\Leaf"));
  RegCloseKey(key);

  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, "Software\\Tree\\A\\B", "n", 1));
  // Its name begins with the name of the tree that is deleted next. A delete that compared plain
  // prefixes, without looking for the separator, would take this key along.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, "Software\\Treetop", "n", 1));
  // Removes the key with everything below it, where RegDeleteKey refuses a key that has subkeys.
  EXPECT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, "software\\tree"));
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree"));
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree\\A\\B"));
  // A null result pointer is allowed when the caller just wants to know whether a value of this
  // type exists.
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, "Software\\Treetop", "n", nullptr));
  EXPECT_FALSE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Tree"));

  // An empty path means the root itself, which cannot be deleted. The same holds for the classes
  // root, although it is an ordinary key inside another root.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
}

TEST(Registry, HandlesFollowTheStoreAndKeepTheirRights) {
  HKEY reader = nullptr;
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, kOption));
  // Opened with the right to query values and nothing more, which the refusals below depend on.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kOption, 0, KEY_QUERY_VALUE, &reader), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(reader, "Real Time Update", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kOption, "Real Time Update", 1));
  // The value was written after the handle was opened and is seen all the same: a handle refers to
  // the key in the store and is not a snapshot of it.
  EXPECT_EQ(RegQueryValueEx(reader, "Real Time Update", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);

  // Rights belong to the handle and not to the key; the helper above has just written to this same
  // key.
  EXPECT_EQ(SetString(reader, "Operator Tel", "100"), ERROR_ACCESS_DENIED);
  char name[32];
  DWORD cch = sizeof name;
  // Listing subkeys is a right apart from querying values, so it is refused too.
  EXPECT_EQ(RegEnumKeyEx(reader, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyEx(reader, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);

  EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
  // Closing ends the handle for good: a second close and a later query are both answered with an
  // error.
  EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueEx(reader, "Real Time Update", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // the roots stay usable
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kOption, "Real Time Update", nullptr));
}

TEST(Registry, ClassesRootLivesInsideLocalMachine) {
  HKEY progId = Create(HKEY_CLASSES_ROOT, "Larkmoor.PhoneBook\\CLSID");
  // A null name when writing and an empty name when reading, below, both mean the default value.
  ASSERT_EQ(SetString(progId, nullptr, "{6A1F0C52-0000-0000-0000-000000000001}"), ERROR_SUCCESS);
  RegCloseKey(progId);
  std::string clsid;
  // What was written under the classes root is found under Software\Classes of the local machine,
  // so it is one set of keys with two names.
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\Larkmoor.PhoneBook\\CLSID",
                                 "", &clsid));
  EXPECT_EQ(clsid, "{6A1F0C52-0000-0000-0000-000000000001}");

  HKEY classes = nullptr;
  // A null path opens the root itself and gives a handle that is closed like any other.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &classes), ERROR_SUCCESS);
  EXPECT_EQ(EnumKey(classes, 0), "Larkmoor.PhoneBook");
  RegCloseKey(classes);

  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
            ERROR_ACCESS_DENIED);  // no values on a root itself
}

}  // namespace
