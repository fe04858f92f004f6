/*
 * Builds a small HTML page from the newest messages and writes it to a file. Add trims the queue,
 * Page joins and escapes what is left, and Write puts that page on disk.
 */
#include "windows/infoboard/marquee.h"

#include <algorithm>
#include <fstream>

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Each source character is read once, so the ampersand of an entity just written is not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

void CMarquee::Add(const std::string& message) {
  // After the limit drops from 5 to 2 with five messages held, the next Add removes four and
  // appends one, leaving two.
  const std::size_t keep = static_cast<std::size_t>(std::max(m_nLimit, 1));
  while (m_messages.size() >= keep) m_messages.pop_front();
  m_messages.push_back(message);
}

std::string CMarquee::Page(const std::string& background) const {
  std::string page = "<HTML>\n<HEAD>\n</HEAD>\n<BODY body background=\"";
  page += background.empty() ? "black" : EscapeHtml(background);
  page += "\" text=\"#99CC66\" scroll=\"no\"><P><h4><marquee>";
  for (std::size_t i = 0; i < m_messages.size(); ++i) {
    if (i) page += MARQUEE_SEPARATOR;
    page += EscapeHtml(m_messages[i]);
  }
  page += "</marquee></h4></P>\n</BODY>\n</HTML>";
  return page;
}

bool CMarquee::Write(const std::filesystem::path& file, const std::string& background) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string page = Page(background);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  return static_cast<bool>(out);
}
