/*
 * Reads one section of an INI file into a map and answers lookups from it. Read loads the whole
 * file, cuts it into lines, follows the section headers and keeps the key lines that stand under
 * the wanted one; Find then searches the map. Both pass keys through the same upper-casing helper,
 * which is what makes lookups independent of case. Lines, names and values are views into the text
 * held by Read, so whatever outlives that call is copied into the map first.
 */
#include "log_section.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "note.h"

namespace ravelin {

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Drops one matching pair only: "abc" in quotes gives abc, while a value opened with one kind and
// closed with the other stays whole. The size test keeps a lone quote from serving as both ends.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The file's complete lines; a last line without its line end is left out and reported.
std::vector<std::string_view> CompleteLines(std::string_view text, const std::string& name) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // For "a\nb\nc" this stores a and b and leaves start at 4, on the unfinished c. A text that ends
  // in a line end leaves start at its size, where substr still gives an empty view.
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (!Trim(text.substr(start)).empty())
    Note(name + ": the last line has no line end (the file was cut short) and is not used");
  return lines;
}

}  // namespace

LogSection LogSection::Read(const std::filesystem::path& file, std::string_view section) {
  LogSection result;
  const std::string name = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Note(name + " cannot be read; no ODBC entry is removed");
    return result;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string wanted = Upper(section);
  bool inSection = false;
  bool seenSection = false;
  std::size_t number = 0;
  for (std::string_view line : CompleteLines(text, name)) {
    ++number;
    // The byte order mark goes before the header test, or a '[' on the first line would not be
    // seen as the first character.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.find('\0') != std::string_view::npos) {
      Note(name + ": line " + std::to_string(number) + " holds a NUL byte and is not used");
      continue;
    }
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // Only the first section of that name counts, as with the profile functions.
      inSection = !seenSection && close != std::string_view::npos &&
                  Upper(Trim(line.substr(1, close - 1))) == wanted;
      seenSection = seenSection || inSection;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    const std::string key = Upper(Trim(line.substr(0, equals)));
    // Trimming comes before unquoting, so blanks inside the quotes survive, and the length test
    // below counts the value without its quotes.
    const std::string_view value = Unquote(Trim(line.substr(equals + 1)));
    if (key.empty() || result.m_values.contains(key)) continue;
    LogValue entry;
    if (value.size() > kMaxLogValueLength) {
      // The entry is stored even without its text, so Find can tell a value that is too long from
      // a missing key, and a later equal key cannot take its place.
      entry.tooLong = true;
      Note(name + ": the value of " + std::string(Trim(line.substr(0, equals))) +
           " is longer than " + std::to_string(kMaxLogValueLength) + " characters and is not used");
    } else {
      entry.text = std::string(value);
    }
    result.m_values.emplace(key, std::move(entry));
  }
  return result;
}

const LogValue* LogSection::Find(std::string_view key) const {
  const auto found = m_values.find(Upper(key));
  return found == m_values.end() ? nullptr : &found->second;
}

}  // namespace ravelin
