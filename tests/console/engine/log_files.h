/*
 * Turns a log file's number into the file's whole text and counts how often a phrase occurs in a
 * text.
 */
#pragma once
// Reading Console's log files in tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/log_tracer.h"

namespace console_test {

// A file that cannot be opened reads as an empty text.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string ReadLog(int number) { return ReadFile(CLogTracer::FileName(number)); }

inline std::size_t CountOf(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // Moves on by one character, so overlapping finds count too.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace console_test
