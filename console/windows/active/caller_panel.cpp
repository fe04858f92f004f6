/*
 * Works out what the caller panel shows and accepts, apart from any widget. Forward rows make a
 * round trip: ForwardRowText writes a party's number in brackets, and ForwardRowNumber later takes
 * it out again for a transfer. ActiveLayout turns a client size into rectangles keyed by control
 * id. Only CImeRepeatFilter keeps state between calls.
 */
#include "windows/active/caller_panel.h"

#include <algorithm>

#include "console/helpers.h"
#include "console/tapi_line.h"
#include "windows/blf/blf_lamps.h"
#include "windows/blf/lamp_state.h"
#include "windows/calllist/incoming_columns.h"

bool IsValidContactNumber(const std::string& number) {
  const std::size_t length = number.size();
  const auto hyphens = std::count(number.begin(), number.end(), '-');
  if (length == 3 || length == 4) return hyphens == 0;
  // Only length and hyphens count, not digits: "82-2-5551234" passes, "1--23" fails because its
  // second hyphen follows the first.
  if (length < 5 || hyphens != 2) return false;
  const std::size_t first = number.find('-');
  const std::size_t second = number.find('-', first + 1);
  return first != 0 && second != first + 1;
}

std::string ForwardRowNumber(const std::string& text) {
  const std::size_t open = text.find('[');
  const std::size_t close = open == std::string::npos ? open : text.find(']', open + 1);
  if (close == std::string::npos) return text;
  // For "[1234] Sales", open is 0 and close is 5, so four characters from index 1 give "1234".
  return text.substr(open + 1, close - open - 1);
}

std::string ForwardRowText(const CALLINFOPARTY& party) {
  if (party.strTel.empty()) return {};
  return JoinCallTexts("[" + party.strTel + "]", party.strName);
}

bool IsTelNoCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'-' || c == u'\b';
}

std::string NoteOnRemoval(const std::string& typed, const std::string& findText) {
  std::string note = TrimBlanks(typed);
  if (findText.empty()) return note;
  note += " " + findText;
  // With nothing typed the note would start with the joining blank, which is cut here. For an
  // all-blank note find_first_not_of gives npos, and min turns that into a valid start, since
  // substr throws beyond the size.
  return note.substr(std::min(note.find_first_not_of(' '), note.size()));
}

UINT ForwardLampIcon(const CTAPILine& tapi, const std::string& number, int lineIndex, int* line) {
  const int found = number.empty() ? lineIndex : tapi.FindLineByTel(number);
  // The size test protects the index into m_pLines below.
  if (!tapi.IsValidLine(found) || found >= static_cast<int>(tapi.m_pLines.size())) {
    *line = -1;
    return IDI_FORWARD_NO_LINE;
  }
  *line = found;
  return LampCardIconId(CBLFLamps::LineState(tapi.m_pLines[static_cast<size_t>(found)]));
}

CActiveLayout ActiveLayout(int width, int height, bool panelShown) {
  CActiveLayout layout;
  // The constants are the smallest height the form needs; only height beyond them goes to the
  // list. With the panel at height 400, extra is 173, the list is 244 high and the controls start
  // at y 272.
  const int extra = std::max(0, height - (panelShown ? 227 : 123));
  layout.list = QRect(1, 27, width - 2, extra + 71);
  const int y0 = extra + 99;
  auto& at = layout.controls;
  if (!panelShown) {
    at[IDC_NOTE_LABEL] = QRect(1, y0 + 3, 70, 20);
    at[IDC_NOTE] = QRect(71, y0, width - 72, 20);
    return layout;
  }
  // 500 pixels hold both groups at their full width; a narrower pane narrows the edits, the
  // labels keep their width, so that the panel stays inside the pane.
  const int callerWidth = width >= 500 ? 278 : std::max(150, (width - 2) * 278 / 498);
  const int forwardLeft = callerWidth + 3;
  // At width 400 the caller group gets 398 * 278 / 498 = 222, the forward group starts at 225 and
  // gets 174, ending at 399.
  const int forwardWidth = width >= 500 ? 218 : std::max(60, width - 1 - forwardLeft);
  at[IDC_CALLER_GROUP] = QRect(1, y0, callerWidth, 103);
  const UINT labels[] = {IDC_NAME_LABEL, IDC_COMPANY_LABEL, IDC_TITLE_LABEL, IDC_TELNO_LABEL};
  const UINT edits[] = {IDC_NAME, IDC_COMPANY, IDC_TITLE, IDC_TELNO};
  int y = y0 + 17;
  for (int i = 0; i < 4; ++i, y += 21) {
    at[labels[i]] = QRect(4, y + 2, 70, 20);
    at[edits[i]] = QRect(74, y, callerWidth - 78, 20);
  }
  y -= 21;  // the Tel No. edit's top
  at[IDC_NOTE_LABEL] = QRect(4, y + 28, 70, 20);
  at[IDC_NOTE] = QRect(74, y + 25, std::min(425, width - 75), 20);
  at[IDC_FORWARD_GROUP] = QRect(forwardLeft, y0, forwardWidth, 103);
  const int editWidth = forwardWidth - 58;
  for (int row = 0; row < 3; ++row) {
    const int top = y0 + 25 * (row + 1);
    at[IDC_FORWARD_LABEL[row]] = QRect(forwardLeft + 3, top, 12, 20);
    at[IDC_FORWARD_EDIT[row]] = QRect(forwardLeft + 15, top, editWidth, 20);
    at[IDC_FORWARD_LAMP[row]] = QRect(forwardLeft + 15 + editWidth, top, 20, 20);
    at[IDC_FORWARD_BUTTON[row]] = QRect(forwardLeft + 36 + editWidth, top, 18, 20);
  }
  return layout;
}

bool CImeRepeatFilter::Pass(const std::u16string& preedit, const std::u16string& commit) {
  if (!commit.empty()) {
    // A commit ends the composition, so the next one may begin with the same text and still pass.
    m_lastPreedit.clear();
    return true;
  }
  if (!preedit.empty() && preedit == m_lastPreedit) return false;
  m_lastPreedit = preedit;
  return true;
}
