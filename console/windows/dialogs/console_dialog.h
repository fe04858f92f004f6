#pragma once
// What Console's small dialogs share: a message box shown on OK with whether the dialog then
// stays open, the character rules of their edits, and building their controls by id.
#include <QHBoxLayout>
#include <QLineEdit>
#include <initializer_list>
#include <optional>
#include <string>

#include "ui/dialog.h"

// The box OK shows (textId 0: none) and whether the dialog then closes with IDOK.
struct DialogVerdict {
  UINT textId = 0;
  UINT type = 0;
  bool close = true;
  // Stands in for the text's "%s" when not empty.
  std::string argument;

  bool operator==(const DialogVerdict&) const = default;
};
inline DialogVerdict CloseQuietly() { return {}; }
// Exclamation box, the dialog stays open for another try.
inline DialogVerdict StayWith(UINT textId, std::string argument = {}) {
  return {textId, MB_ICONEXCLAMATION, false, std::move(argument)};
}
// Error box, the dialog closes all the same.
inline DialogVerdict CloseWithError(UINT textId) { return {textId, MB_ICONHAND, true, {}}; }

// Character rules of the edits; backspace always passes.
using CharRule = bool (*)(char16_t);
// Letters, digits, space, hyphen and every code from 95 ('_') up.
bool IsNameChar(char16_t c);
bool IsDigitChar(char16_t c);
// Digits, '*' and '#'.
bool IsDialChar(char16_t c);
// The text unchanged when every character passes the rule.
bool PassesRule(const std::string& text, CharRule rule);

// The edit then takes typed or pasted text only when every character passes the rule.
void SetCharRule(QLineEdit* edit, CharRule rule);

// A dialog whose result can be read back once it ended, as a test answering it does.
class CConsoleDialog : public CDialog {
 public:
  using CDialog::CDialog;
  std::optional<int> EndedWith() const { return m_nEndedWith; }
  // The edit's text (UTF-8), empty when there is no such edit.
  std::string GetItemText(int id) const;
  void SetItemText(int id, const std::string& text);

 protected:
  void Finish(int result);
  // Shows the verdict's box over the dialog; ends with IDOK when it closes.
  void Apply(const DialogVerdict& verdict);
  void OnCancel() override { Finish(IDCANCEL); }
  // A line edit with its id and length limit that takes typed or pasted text only when every
  // character passes rule (none: any).
  QLineEdit* MakeEdit(QWidget* parent, int id, int maxLength, CharRule rule = nullptr);
  // A row of command buttons: OK and Cancel unless told otherwise.
  struct Button {
    const char* text;
    int id;
  };
  QHBoxLayout* MakeButtons(QWidget* parent, std::initializer_list<Button> buttons = {
                                                {"OK", IDOK}, {"Cancel", IDCANCEL}});

 private:
  std::optional<int> m_nEndedWith;
};

// Sounds the system's default beep for a refused command.
void DefaultBeep();
