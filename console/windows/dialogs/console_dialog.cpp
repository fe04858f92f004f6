/*
 * Gives the dialogs a shared way to read and write controls by id, filter typed characters and end
 * with a recorded result. A derived dialog builds its widgets with MakeEdit and MakeButtons, works
 * out a DialogVerdict on OK and hands it to Apply. Apply shows the box, if there is one, and ends
 * the dialog through Finish when the verdict says so. The same CharRule functions serve the live
 * validator and PassesRule, so both judge a character alike.
 */
#include "windows/dialogs/console_dialog.h"

#include <QPlainTextEdit>
#include <QValidator>

#include "ui/message_box.h"
#include "ui/strings.h"

namespace {

// Refuses any text holding a character the rule does not pass, so a paste cannot bring one in.
class CCharRuleValidator : public QValidator {
 public:
  CCharRuleValidator(CharRule rule, QObject* parent) : QValidator(parent), m_rule(rule) {}
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (!m_rule(c.unicode())) return Invalid;
    // Empty text is acceptable, and Intermediate is not returned, so a refused edit leaves the old
    // text in place.
    return Acceptable;
  }

 private:
  CharRule m_rule;
};

}  // namespace

bool IsNameChar(char16_t c) {
  const bool letterOrDigit =
      (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  // The codes 91 to 94, such as '[' and '^', fall between the ranges and are refused, while an
  // accented letter passes through the last test.
  return letterOrDigit || c == u' ' || c == u'-' || c == u'\b' || c >= 95;
}

bool IsDigitChar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'\b'; }

bool IsDialChar(char16_t c) { return IsDigitChar(c) || c == u'*' || c == u'#'; }

bool PassesRule(const std::string& text, CharRule rule) {
  for (QChar c : QString::fromStdString(text))
    if (!rule(c.unicode())) return false;
  return true;
}

void SetCharRule(QLineEdit* edit, CharRule rule) {
  // QLineEdit does not own its validator, so the edit is made its parent and deletes it.
  edit->setValidator(new CCharRuleValidator(rule, edit));
}

std::string CConsoleDialog::GetItemText(int id) const {
  QWidget* item = GetDlgItem(id);
  // The cast gives null for a missing control as well as for another type, so both end in the
  // empty string.
  if (auto* edit = qobject_cast<QLineEdit*>(item)) return edit->text().toStdString();
  if (auto* text = qobject_cast<QPlainTextEdit*>(item)) return text->toPlainText().toStdString();
  return {};
}

void CConsoleDialog::SetItemText(int id, const std::string& text) {
  QWidget* item = GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(item)) edit->setText(QString::fromStdString(text));
  if (auto* plain = qobject_cast<QPlainTextEdit*>(item))
    plain->setPlainText(QString::fromStdString(text));
}

void CConsoleDialog::Finish(int result) {
  // Recorded before EndDialog, so EndedWith already answers while the dialog is being ended.
  m_nEndedWith = result;
  EndDialog(result);
}

void CConsoleDialog::Apply(const DialogVerdict& verdict) {
  if (verdict.textId != 0) {
    std::string text = ui::LoadString(verdict.textId);
    // Only the first "%s" is replaced, and with an empty argument the text keeps it.
    if (const auto at = text.find("%s"); !verdict.argument.empty() && at != std::string::npos)
      text.replace(at, 2, verdict.argument);
    ::MessageBox(GetSafeHwnd(), text, ui::LoadString(IDS_APP_TITLE), verdict.type);
  }
  if (verdict.close) Finish(IDOK);
}

QLineEdit* CConsoleDialog::MakeEdit(QWidget* parent, int id, int maxLength, CharRule rule) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::number(id));
  edit->setMaxLength(maxLength);
  if (rule) SetCharRule(edit, rule);
  return edit;
}

QHBoxLayout* CConsoleDialog::MakeButtons(QWidget* parent, std::initializer_list<Button> buttons) {
  // The row has no parent yet; the caller must add it to a layout, which takes it over.
  auto* row = new QHBoxLayout;
  for (const Button& button : buttons)
    row->addWidget(
        ui::MakeCommandButton(parent, QString::fromUtf8(button.text), button.id, GetSafeHwnd()));
  return row;
}

void DefaultBeep() { ui::Beep(); }
