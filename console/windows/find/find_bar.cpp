/*
 * Decides what the find bar searches for, how typing filters the lamps and where a key press goes.
 * Typing and explicit searches both replace the shared find text: typing keeps case and trailing
 * blanks, while a search trims both ends and lowers the case. No widgets or messages are involved;
 * the caller acts on the returned values.
 */
#include "windows/find/find_bar.h"

#include <QString>

#include "console/helpers.h"

namespace {

std::string TrimLeadingBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

bool SelectsNumbers(char first) {
  return (first >= '0' && first <= '9') || first == '*' || first == '#';
}

}  // namespace

// Lowering goes through QString so that letters beyond ASCII are converted too, not just single
// bytes.
std::string CFindBar::Find(const std::string& field) {
  m_strFindText = QString::fromStdString(TrimBlanks(field)).toLower().toStdString();
  return m_strFindText;
}

// For "  12" the text becomes "12", the number radio is selected, byName is 0 and length is 2.
// Blank input leaves the radio alone and returns length 0.
std::optional<FindFilter> CFindBar::OnFindTextChange(const std::string& field) {
  if (m_nRadio == IDC_RADIO_NOTE) return std::nullopt;
  m_strFindText = TrimLeadingBlanks(field);
  FindFilter filter;
  if (!m_strFindText.empty()) {
    // Only the first character counts: a number or a name.
    m_nRadio = SelectsNumbers(m_strFindText[0]) ? IDC_RADIO_TELNO : IDC_RADIO_NAME;
    filter.radio = m_nRadio;
    filter.byName = m_nRadio == IDC_RADIO_NAME ? 1 : 0;
  }
  // Counted in UTF-16 units, not UTF-8 bytes: "é" takes two bytes but counts as 1.
  filter.length = static_cast<LPARAM>(QString::fromStdString(m_strFindText).size());
  return filter;
}

void CFindBar::Reset() {
  m_nRadio = IDC_RADIO_NAME;
  m_strFindText.clear();
}

// In the edit, digits pass so that they can be typed; elsewhere in the bar they go to the frame.
FindKeyAction FilterFindKey(PaneKey key, FindFocus focus) {
  if (key.isChar) {
    const WPARAM c = key.code;
    if (focus == FindFocus::Field)
      return c == KTR_ANSWER_KEY || c == KTR_HOLD_KEY ? FindKeyAction::ToFrame
                                                      : FindKeyAction::Pass;
    const bool toFrame = (c >= '0' && c <= '9') || c == '#' || c == '*' || c == VK_BACK ||
                         c == KTR_ANSWER_KEY || c == KTR_RETURN_KEY || c == KTR_HOLD_KEY;
    return toFrame ? FindKeyAction::ToFrame : FindKeyAction::Pass;
  }
  switch (key.code) {
    case VK_RETURN: return focus == FindFocus::Other ? FindKeyAction::ToFrame : FindKeyAction::Find;
    case VK_DELETE: return focus == FindFocus::Field ? FindKeyAction::Pass : FindKeyAction::ToFrame;
    case VK_INSERT: return FindKeyAction::ToFrame;
    default: return FindKeyAction::Pass;
  }
}
