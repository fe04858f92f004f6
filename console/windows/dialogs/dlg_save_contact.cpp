/*
 * Lets the user pick a listed table or name a new one, and leaves the answer in m_choice. OnOK
 * copies the controls into it, CheckSaveContact tidies and judges it in place, and Apply shows the
 * box or closes. The caller should read Choice only after an OK, since a refused attempt also
 * overwrites it.
 */
#include "windows/dialogs/dlg_save_contact.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "console/helpers.h"

DialogVerdict CheckSaveContact(const std::vector<std::string>& tables, SAVECONTACTCHOICE* choice) {
  choice->strNewName = TrimBlanks(choice->strNewName);
  choice->strSelected = TrimBlanks(choice->strSelected);
  if (!choice->bNew) {
    choice->strNewName.clear();
    return choice->strSelected.empty() ? StayWith(IDS_SELECT_TABLE) : CloseQuietly();
  }
  choice->strSelected.clear();
  // For "__Clients" the search gives 2 and "Clients" remains. A name of underscores alone gives
  // npos, which erases everything, and the next test refuses it.
  choice->strNewName.erase(0, choice->strNewName.find_first_not_of('_'));
  if (choice->strNewName.empty()) return StayWith(IDS_ENTER_TABLE_NAME);
  for (const std::string& table : tables)
    if (EqualNoCase(table, choice->strNewName)) return StayWith(IDS_TABLE_EXISTS);
  return CloseQuietly();
}

QDialog* CDlgSaveContact::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Select phone book table to save contact record.");
  auto* layout = new QVBoxLayout(dialog);
  auto* tables = new QListWidget(dialog);
  tables->setObjectName(QString::number(IDC_CONTACT_TABLES));
  tables->setSortingEnabled(true);
  layout->addWidget(tables);
  auto* isNew = new QCheckBox(QStringLiteral("New"), dialog);
  isNew->setObjectName(QString::number(IDC_CONTACT_NEW));
  layout->addWidget(isNew);
  QLineEdit* name = MakeEdit(dialog, IDC_CONTACT_NEW_NAME, CONTACT_TABLE_NAME_LIMIT, IsNameChar);
  layout->addWidget(name);
  // Ticking the box opens the name field and clearing it closes the field again.
  QObject::connect(isNew, &QCheckBox::toggled, name, &QWidget::setEnabled);
  layout->addLayout(MakeButtons(dialog));
  return dialog;
}

BOOL CDlgSaveContact::OnInitDialog() {
  QListWidget* tables = Tables();
  for (const std::string& table : m_tables) tables->addItem(QString::fromStdString(table));
  // The list sorts itself, so row 0 is the first by sort order, not the first of m_tables.
  if (tables->count() > 0) tables->setCurrentRow(0);
  // The toggled signal fires only on a change, so the state for the unticked box is set here.
  GetDlgItem(IDC_CONTACT_NEW_NAME)->setEnabled(false);
  return TRUE;
}

void CDlgSaveContact::OnOK() {
  m_choice.bNew = qobject_cast<QCheckBox*>(GetDlgItem(IDC_CONTACT_NEW))->isChecked();
  m_choice.strNewName = GetItemText(IDC_CONTACT_NEW_NAME);
  const QListWidgetItem* selected = Tables()->currentItem();
  // The current item can be deselected and still be current, so it counts only when it is also
  // selected.
  m_choice.strSelected =
      selected && selected->isSelected() ? selected->text().toStdString() : std::string();
  Apply(CheckSaveContact(m_tables, &m_choice));
}
