#pragma once
// One section of the installation's log file, an INI file, read as the profile functions read
// one: section and key names without regard to case, blanks around names and values dropped, a
// value's enclosing quotes dropped, the first of two equal keys used, ';' lines are comments.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "ravelin/uninstall.h"

namespace ravelin {

struct LogValue {
  std::string text;
  // Longer than kMaxLogValueLength: cut short it could name something else, so it is not used.
  bool tooLong = false;
};

class LogSection {
 public:
  // A missing file reads as an empty section. A last line without its line end (a file cut
  // short) and lines holding a NUL are not used. Each of these writes a debugger line.
  static LogSection Read(const std::filesystem::path& file, std::string_view section);

  // Null when the key is missing.
  const LogValue* Find(std::string_view key) const;

 private:
  std::map<std::string, LogValue> m_values;  // by upper-case key
};

}  // namespace ravelin
