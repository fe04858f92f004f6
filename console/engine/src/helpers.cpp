/*
 * Small independent string routines that trim, fill in and compare text, each leaving the caller's
 * string unchanged.
 */
#include "console/helpers.h"

#include <cctype>

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Text of nothing but spaces and tabs gives an empty string.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string FormatText(std::string text, std::initializer_list<std::string> args) {
  auto arg = args.begin();
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
    // Missing arguments become empty text, and surplus ones are ignored.
    const std::string value = arg != args.end() ? *arg++ : std::string();
    text.replace(at, 2, value);
    // Searching resumes behind the inserted value, so a "%s" inside an argument is not filled in
    // again.
    at += value.size();
  }
  return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
