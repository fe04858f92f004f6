#pragma once
// The information board's marquee: the newest instant messages, at most the option's count,
// written into a page of their own. Each message is kept whole in a list, and its text is
// escaped before it goes into the page, so a message cannot add markup of its own.
#include <deque>
#include <filesystem>
#include <string>

inline constexpr const char* MARQUEE_SEPARATOR = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

// The text with "&", "<", ">" and the double quote written as HTML entities.
std::string EscapeHtml(const std::string& text);

class CMarquee {
 public:
  // A limit of 0 or 1 keeps only the newest message.
  void SetLimit(int limit) { m_nLimit = limit; }
  void Add(const std::string& message);
  const std::deque<std::string>& Messages() const { return m_messages; }
  // The page as it is written to the message file; an empty background reads "black".
  std::string Page(const std::string& background) const;
  // Creates the file anew with the page; false when it could not be written.
  bool Write(const std::filesystem::path& file, const std::string& background) const;

 private:
  std::deque<std::string> m_messages;
  int m_nLimit = 0;
};
