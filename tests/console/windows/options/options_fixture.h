#pragma once
// The registry keys an installation makes for the option pages, and a recorder that answers
// the boxes the pages ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/helpers.h"
#include "win/registry.h"
#include "windows/options/option_page.h"
#include "windows/options/settings_pages.h"

namespace options_test {

inline void MakeKey(const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The keys of an installation: Console's own and KESTREL's.
inline void MakeInstalledKeys() {
  for (const char* name : {"Option", "ToolBar", "FlexKey", "PBook", "WinPos"})
    MakeKey(OrlenKey(name));
  MakeKey(KESTREL_KEY);
}

// Everything below HKLM's Software key as text, to compare before and after.
inline std::string Snapshot() {
  std::string text;
  win::RegExportText(HKEY_LOCAL_MACHINE, "Software", &text);
  return text;
}

inline DWORD Dword(const std::string& key, const char* value, DWORD missing = 0xDEAD) {
  DWORD data = missing;
  win::RegReadDword(HKEY_LOCAL_MACHINE, key, value, &data);
  return data;
}

inline std::string Text(const std::string& key, const char* value) {
  std::string data = "<missing>";
  win::RegReadString(HKEY_LOCAL_MACHINE, key, value, &data);
  return data;
}

struct Boxes {
  int answer = IDOK;
  std::vector<OptionBox> shown;
  OptionBoxes Fn() {
    return [this](const OptionBox& box) {
      shown.push_back(box);
      return answer;
    };
  }
  std::vector<UINT> Ids() const {
    std::vector<UINT> ids;
    for (const OptionBox& box : shown) ids.push_back(box.textId);
    return ids;
  }
};

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeInstalledKeys(); }
  Boxes boxes;
};

}  // namespace options_test
