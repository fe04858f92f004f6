/*
 * Asks for a group name, checks it on OK and stores an accepted one in the groups object before
 * the dialog closes.
 */
#include "windows/dialogs/dlg_group_new.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>

DialogVerdict CheckNewGroupName(const CBLFGroups& groups, const std::string& name) {
  // Only a name of no characters is refused here; a single blank goes on to the duplicate check.
  if (name.empty()) return StayWith(IDS_ENTER_GROUP_NAME);
  if (groups.IsBLFGroup(name)) return StayWith(IDS_GROUP_IN_USE, name);
  return CloseQuietly();
}

QDialog* CDlgGroupNew::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("New BLF Group");
  auto* form = new QFormLayout(dialog);
  form->addRow(QStringLiteral("Name:"),
               MakeEdit(dialog, IDC_GROUP_NAME, GROUP_NAME_LIMIT, IsNameChar));
  form->addRow(MakeButtons(dialog));
  return dialog;
}

BOOL CDlgGroupNew::OnInitDialog() {
  GetDlgItem(IDC_GROUP_NAME)->setFocus();
  // FALSE says the focus has been placed already, so the default does not move it.
  return FALSE;
}

void CDlgGroupNew::OnOK() {
  const std::string name = GetItemText(IDC_GROUP_NAME);
  const DialogVerdict verdict = CheckNewGroupName(m_groups, name);
  // A refused name never reaches the groups, and an accepted one is there before Apply ends the
  // dialog.
  if (verdict.close) m_groups.SetNewGroupName(name);
  Apply(verdict);
}
