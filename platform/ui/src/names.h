#pragma once
// Class and format names compare without regard to case, as on Windows.
#include <algorithm>
#include <cctype>
#include <string>

namespace ui::detail {

inline std::string FoldName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

}  // namespace ui::detail
