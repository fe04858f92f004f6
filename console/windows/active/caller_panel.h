#pragma once
// The caller panel's rules, without widgets: the contact number's form, the number a forward
// row transfers to, the characters the Tel No. edit takes, the note a leaving call keeps, the
// lamp icon of a forward party, the repeated IME compositions and where every control goes.
#include <QRect>
#include <map>
#include <string>

#include "console/call_info.h"
#include "win/types.h"

class CTAPILine;

// Controls of the active form.
inline constexpr UINT IDC_ACTIVE_LIST = 1004;
inline constexpr UINT IDC_CALLER_GROUP = 1006;
inline constexpr UINT IDC_FORWARD_GROUP = 1007;
inline constexpr UINT IDC_NAME_LABEL = 1005;
inline constexpr UINT IDC_COMPANY_LABEL = 1008;
inline constexpr UINT IDC_TITLE_LABEL = 1009;
inline constexpr UINT IDC_TELNO_LABEL = 1010;
inline constexpr UINT IDC_NOTE_LABEL = 1011;
inline constexpr UINT IDC_NAME = 1012;
inline constexpr UINT IDC_COMPANY = 1014;
inline constexpr UINT IDC_TITLE = 1015;
inline constexpr UINT IDC_TELNO = 1016;
inline constexpr UINT IDC_NOTE = 1017;
// Forward rows 1 to 3: label, read-only edit, lamp icon, "T" button.
inline constexpr UINT IDC_FORWARD_LABEL[3] = {1013, 1065, 1071};
inline constexpr UINT IDC_FORWARD_EDIT[3] = {1018, 1067, 1073};
inline constexpr UINT IDC_FORWARD_LAMP[3] = {1153, 1154, 1155};
inline constexpr UINT IDC_FORWARD_BUTTON[3] = {1019, 1069, 1075};
// The lamp icon of a row without a line.
inline constexpr UINT IDI_FORWARD_NO_LINE = 285;

inline constexpr int CALLER_NAME_CHARS = 50;
inline constexpr int CALLER_COMPANY_CHARS = 50;
inline constexpr int CALLER_TITLE_CHARS = 40;
inline constexpr int CALLER_TELNO_CHARS = 20;
inline constexpr int CALLER_NOTE_CHARS = 250;

// An internal number of 3 or 4 characters without "-", or "country-area-number": 5 or more
// characters with exactly two "-", the first not leading and the second not right after it.
bool IsValidContactNumber(const std::string& number);
// "[number] name" gives the number in the brackets; any other text is the number itself.
std::string ForwardRowNumber(const std::string& text);
// "[%s] %s" of the party; empty when it has no number.
std::string ForwardRowText(const CALLINFOPARTY& party);
// The Tel No. edit takes digits, "*", "#", "-" and backspace only.
bool IsTelNoCharacter(char16_t character);
// The note a call keeps when it leaves the top: the typed note trimmed, then the find bar's
// text after a blank when there is one.
std::string NoteOnRemoval(const std::string& typed, const std::string& findText);
// The card icon of the line with that number (of lineIndex when the number is empty) and its
// line index in *line; IDI_FORWARD_NO_LINE with -1 when there is no such line.
UINT ForwardLampIcon(const CTAPILine& tapi, const std::string& number, int lineIndex, int* line);

// Where the list and every control of the form go for a client area of width x height.
struct CActiveLayout {
  QRect list;
  std::map<UINT, QRect> controls;
};
CActiveLayout ActiveLayout(int width, int height, bool panelShown);

// The input method sends a composition update again unchanged: the repeat is dropped. A
// committed text is always the operator's and is never dropped, repeated or not.
class CImeRepeatFilter {
 public:
  // False for an update that only repeats the previous one.
  bool Pass(const std::u16string& preedit, const std::u16string& commit);

 private:
  std::u16string m_lastPreedit;
};
