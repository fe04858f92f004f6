#pragma once
// What every page of the option dialog shares: the page protocol (values loaded, values taken
// from the controls, IsChanged, SaveSettings), the message boxes a page asks for, and the
// registry reads and writes of the pages.
#include <functional>
#include <string>
#include <vector>

#include "win/registry.h"
#include "win/types.h"

// Text values are read into buffers of 51 bytes: a longer value reads as missing.
inline constexpr std::size_t OPTION_MAX_TEXT = 50;
// Shown when the first value of a page's key cannot be written.
inline constexpr const char* OPTION_NOT_APPLIED = "변경된 Option 값이 반영되지 않았습니다.";

// A message box a page asks for: the text of textId (or text when textId is 0), each "%s"
// replaced by the next argument in turn; captioned with the application title.
struct OptionBox {
  UINT textId = 0;
  UINT type = 0;
  std::vector<std::string> args;
  std::string text;
  bool operator==(const OptionBox&) const = default;
};
// Shows the box and answers with the button pressed.
using OptionBoxes = std::function<int(const OptionBox&)>;

class COptionPage {
 public:
  virtual ~COptionPage() = default;
  // Reads the page's values; what cannot be read keeps its constructor value.
  virtual void LoadSettings() {}
  // Non-zero when the values taken from the controls differ from those loaded.
  virtual BOOL IsChanged() = 0;
  // Writes what IsChanged found; the boxes it needs go through boxes.
  virtual void SaveSettings(const OptionBoxes& boxes) = 0;
};

// The values of one key of HKLM as stored; empty when the key cannot be read.
class COptionValues {
 public:
  explicit COptionValues(const std::string& keyPath);
  bool IsRead() const { return m_bRead; }
  // The member is set only when the value is there with its type (and, for text, fits).
  bool Read(const char* name, DWORD* member) const;
  bool Read(const char* name, std::string* member) const;

 private:
  win::RegValues m_values;
  bool m_bRead;
};

// A key of HKLM opened for writing for one SaveSettings; a page's OK makes its own key when
// it is missing (another component's key is only opened).
class COptionKey {
 public:
  enum Mode { CreateMissing, OpenOnly };
  explicit COptionKey(const std::string& keyPath, Mode mode = CreateMissing);
  ~COptionKey();
  COptionKey(const COptionKey&) = delete;
  COptionKey& operator=(const COptionKey&) = delete;

  bool IsOpen() const { return m_key != nullptr; }
  HKEY Get() const { return m_key; }
  LONG Write(const char* name, DWORD value) const;
  LONG Write(const char* name, const std::string& text) const;
  // Writes the DWORDs in order, each one even when another failed; one box that names every
  // value not stored.
  void WriteAll(const std::vector<std::pair<const char*, DWORD>>& values,
                const OptionBoxes& boxes) const;

 private:
  HKEY m_key = nullptr;
  std::string m_path;
};

// A key path under Console's registry key.
std::string OrlenKey(const char* name);
