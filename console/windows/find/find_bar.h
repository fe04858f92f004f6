#pragma once
// The find bar's behaviour without its widgets: which field is searched, the text last taken
// from the edit, the live filter that follows the operator's typing, and the key filter.
#include <optional>
#include <string>

#include "console/string_ids.h"
#include "windows/frame/focus_keys.h"

// Controls of form 133.
inline constexpr UINT IDC_RADIO_TELNO = 1020;
inline constexpr UINT IDC_RADIO_NAME = 1021;
inline constexpr UINT IDC_RADIO_NOTE = 1022;
inline constexpr UINT IDC_EDIT_FIND = 1023;
inline constexpr UINT IDC_BUTTON_FIND = 1024;
// The edit takes at most this many characters.
inline constexpr int FIND_TEXT_MAX = 51;

// What the find bar asks of the document. The document implements it; tests answer it.
class IFindBarDocument {
 public:
  virtual ~IFindBarDocument() = default;
  // CCastrelDoc::FindInBLFView: the next lamp whose number (1020), name (1021) or note (1022)
  // holds the lower-case text.
  virtual void FindInBLFView(const std::string& text, UINT fieldId) = 0;
  // CCastrelDoc::SetSortingCriterion: 0 sorts the lamps by number, 1 by name; 0 when stored.
  virtual LONG SetSortingCriterion(DWORD criterion) = 0;
};

// The live filter's result: the radio to select and the sort order (none while the text is
// empty), and the WMUSER_BLF_FILTER parameters.
struct FindFilter {
  std::optional<UINT> radio;
  WPARAM byName = 0;  // 1 names, 0 numbers
  LPARAM length = 0;  // 0 turns the filter off
  bool operator==(const FindFilter&) const = default;
};

class CFindBar {
 public:
  UINT GetRadio() const { return m_nRadio; }
  void SetRadio(UINT radio) { m_nRadio = radio; }
  // The text last taken from the edit: what the BLF view's filter compares with.
  const std::string& GetFindText() const { return m_strFindText; }
  void ClearFindText() { m_strFindText.clear(); }

  // CViewFind::Find: takes the edit's text, blanks trimmed and in lower case; returns what to
  // search for, empty when there is nothing to search.
  std::string Find(const std::string& field);
  // CViewFind::OnFindTextChange; nothing while Note is selected.
  std::optional<FindFilter> OnFindTextChange(const std::string& field);
  // WMUSER_F5: Name selected, the text emptied.
  void Reset();

 private:
  UINT m_nRadio = IDC_RADIO_NAME;
  std::string m_strFindText;
};

// Where the focus is inside the bar as a key comes.
enum class FindFocus { Field, Button, Other };
enum class FindKeyAction { Pass, ToFrame, Find };
// CViewFind::PreTranslateMessage.
FindKeyAction FilterFindKey(PaneKey key, FindFocus focus);
