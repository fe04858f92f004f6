/*
 * Runs the number lists, the forward number entry and the ring plan choice, each building its
 * widgets in code and keeping the operator's answer in a member for the caller to read afterwards.
 * For the number lists, free functions decide what a button does and return a step, which Take
 * carries out. Both lists share one class, and the template id selects their title, buttons and
 * list id. The forward number and ring plan dialogs fill their member in OnOK.
 */
#include "windows/dialogs/call_feature_dialogs.h"

#include <QDialog>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "ui/strings.h"

namespace {

NumberListStep Request(NumberListAction action, std::string number) {
  return {false, true, {action, std::move(number)}};
}

// Not constexpr: clang 14 cannot build a std::string in a constant expression.
const NumberListStep kBeep{true, false, {}};

}  // namespace

NumberListStep NumberListClear(const std::string* selected) {
  // An empty text must not become a request: Clear with an empty number is what NumberListClearAll
  // sends for the whole list.
  if (!selected || selected->empty()) return kBeep;
  return Request(NumberListAction::Clear, *selected);
}

NumberListStep NumberListClearAll(bool hasEntries) {
  // Nothing to clear closes the dialog with a default choice instead of beeping.
  if (!hasEntries) return {false, true, {}};
  return Request(NumberListAction::Clear, {});
}

NumberListStep NumberListDial(const std::string* selected, bool canMakeCall) {
  // Null means no selection and keeps the dialog open; a selected but empty entry closes it
  // without a request.
  if (!selected) return kBeep;
  if (!canMakeCall || selected->empty()) return {false, true, {}};
  return Request(NumberListAction::Dial, *selected);
}

CDlgNumberList::CDlgNumberList(UINT templateId, std::vector<std::string> numbers,
                               std::function<BOOL()> canMakeCall, HWND parent)
    : CConsoleDialog(templateId, parent),
      m_numbers(std::move(numbers)),
      m_canMakeCall(std::move(canMakeCall)) {}

QListWidget* CDlgNumberList::List() const {
  // Must pick the same id that CreateDialogWidget puts in the list's object name.
  const int id = GetTemplateId() == IDD_CALLBACK_LIST ? IDC_CALLBACK_NUMBERS : IDC_WAITING_NUMBERS;
  return qobject_cast<QListWidget*>(GetDlgItem(id));
}

QDialog* CDlgNumberList::CreateDialogWidget() {
  const bool callBack = GetTemplateId() == IDD_CALLBACK_LIST;
  auto* dialog = new QDialog;
  SetWindowText(callBack ? "Call Back Set On" : "Messages Waiting");
  auto* layout = new QVBoxLayout(dialog);
  auto* list = new QListWidget(dialog);
  list->setObjectName(QString::number(callBack ? IDC_CALLBACK_NUMBERS : IDC_WAITING_NUMBERS));
  list->setSortingEnabled(true);
  layout->addWidget(list);
  if (callBack) {
    layout->addLayout(MakeButtons(
        dialog,
        {{"Clear", IDC_LIST_CLEAR}, {"Clear All", IDC_LIST_CLEAR_ALL}, {"Close", IDCANCEL}}));
  } else {
    layout->addLayout(MakeButtons(dialog, {{"Dial", IDC_LIST_DIAL},
                                           {"Clear", IDC_LIST_CLEAR},
                                           {"Clear All", IDC_LIST_CLEAR_ALL},
                                           {"Close", IDCANCEL}}));
    if (auto* dial = dialog->findChild<QPushButton*>(QString::number(IDC_LIST_DIAL)))
      dial->setDefault(true);
  }
  return dialog;
}

BOOL CDlgNumberList::OnInitDialog() {
  QListWidget* list = List();
  for (const std::string& number : m_numbers) list->addItem(QString::fromStdString(number));
  // Sorting is on, so row 0 is the first entry in text order, not the first of m_numbers: "1000"
  // comes before "200".
  if (list->count() > 0) list->setCurrentRow(0);
  return TRUE;
}

BOOL CDlgNumberList::OnCommand(WPARAM wParam, LPARAM lParam) {
  const QListWidgetItem* item = List()->currentItem();
  // The current item can be unselected, so both are checked. The text is copied into a local
  // because selected points at it until the step has been worked out.
  const std::string text = item && item->isSelected() ? item->text().toStdString() : std::string();
  const std::string* selected = item && item->isSelected() ? &text : nullptr;
  switch (wParam & 0xFFFF) {
    case IDC_LIST_CLEAR: Take(NumberListClear(selected)); return TRUE;
    case IDC_LIST_CLEAR_ALL: Take(NumberListClearAll(List()->count() > 0)); return TRUE;
    case IDC_LIST_DIAL:
      // The call back list passes no function, and calling an empty std::function would throw.
      if (!m_canMakeCall) return FALSE;
      // The function is asked only when an entry is selected; without one NumberListDial beeps
      // whatever the flag says.
      Take(NumberListDial(selected, selected && m_canMakeCall()));
      return TRUE;
    default: return CConsoleDialog::OnCommand(wParam, lParam);
  }
}

void CDlgNumberList::Take(const NumberListStep& step) {
  if (step.beep) DefaultBeep();
  if (!step.close) return;
  // Stored before the dialog ends, since the result is IDCANCEL with or without a request and only
  // Choice() tells them apart.
  m_choice = step.choice;
  // These lists always end as closed: their effect is the request.
  Finish(IDCANCEL);
}

DialogVerdict CheckForwardNumber(const std::string& number) {
  // Only the lower limit is tested here; the upper one, four digits, is given to the edit in
  // CreateDialogWidget.
  if (number.size() < FORWARD_NUMBER_MIN || !PassesRule(number, IsDigitChar))
    return {IDS_INVALID_TEL, MB_ICONHAND, false, {}};
  return CloseQuietly();
}

QDialog* CDlgForwardNumber::CreateDialogWidget() {
  auto* dialog = new QDialog;
  auto* form = new QFormLayout(dialog);
  form->addRow(MakeEdit(dialog, IDC_FORWARD_NUMBER, FORWARD_NUMBER_LIMIT, IsDigitChar));
  form->addRow(MakeButtons(dialog));
  return dialog;
}

BOOL CDlgForwardNumber::OnInitDialog() {
  SetWindowText(ui::LoadString(IDS_FORWARD_CAPTION));
  return TRUE;
}

void CDlgForwardNumber::OnOK() {
  m_strNumber = GetItemText(IDC_FORWARD_NUMBER);
  Apply(CheckForwardNumber(m_strNumber));
}

std::vector<RingPlanEntry> RingPlanEntries() {
  std::vector<RingPlanEntry> entries{{ui::LoadString(IDS_RING_PLAN_CLEAR), '0'}};
  const std::string format = ui::LoadString(IDS_RING_PLAN);
  for (int plan = 1; plan <= RING_PLAN_COUNT; ++plan) {
    // The number is put in by hand, so the loaded text is never used as a printf format. A text
    // without "%d" is used unchanged for every plan.
    const auto at = format.find("%d");
    std::string text = at == std::string::npos
                           ? format
                           : format.substr(0, at) + std::to_string(plan) + format.substr(at + 2);
    // The plan is kept as a character code, not a number: plan 3 is '3', which is 51, and the
    // clearing entry is '0', which is 48.
    entries.push_back({std::move(text), static_cast<DWORD>('0' + plan)});
  }
  return entries;
}

QDialog* CDlgRingPlan::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Choose a Ring Plan");
  auto* layout = new QVBoxLayout(dialog);
  auto* plans = new QComboBox(dialog);
  plans->setObjectName(QString::number(IDC_RING_PLANS));
  layout->addWidget(plans);
  layout->addLayout(MakeButtons(dialog));
  return dialog;
}

BOOL CDlgRingPlan::OnInitDialog() {
  auto* plans = qobject_cast<QComboBox*>(GetDlgItem(IDC_RING_PLANS));
  // The code travels as the item's data, so OnOK reads it back without relying on the row's
  // position or text.
  for (const RingPlanEntry& entry : RingPlanEntries())
    plans->addItem(QString::fromStdString(entry.text), static_cast<uint>(entry.plan));
  plans->setCurrentIndex(0);
  return TRUE;
}

void CDlgRingPlan::OnOK() {
  auto* plans = qobject_cast<QComboBox*>(GetDlgItem(IDC_RING_PLANS));
  // With no current entry the dialog stays open and m_nPlan keeps its value.
  if (plans->currentIndex() < 0) return;
  m_nPlan = plans->currentData().toUInt();
  Finish(IDOK);
}
