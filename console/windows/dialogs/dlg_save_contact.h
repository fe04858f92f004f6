#pragma once
// Picks the phone-book table a contact is saved into: an existing one, or a new one by name.
#include <QListWidget>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/console_ui.h"
#include "console/string_ids.h"
#include "windows/dialogs/console_dialog.h"

inline constexpr int IDC_CONTACT_TABLES = 1117;
inline constexpr int IDC_CONTACT_NEW = 1118;
inline constexpr int IDC_CONTACT_NEW_NAME = 1119;
inline constexpr int CONTACT_TABLE_NAME_LIMIT = 29;

// Checks the choice against the listed tables and brings the names into the form the caller
// reads: trimmed, the other name emptied, leading underscores gone from a new name.
DialogVerdict CheckSaveContact(const std::vector<std::string>& tables, SAVECONTACTCHOICE* choice);

class CDlgSaveContact : public CConsoleDialog {
 public:
  CDlgSaveContact(std::vector<std::string> tables, HWND parent)
      : CConsoleDialog(IDD_SAVE_CONTACT, parent), m_tables(std::move(tables)) {}

  const SAVECONTACTCHOICE& Choice() const { return m_choice; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  QListWidget* Tables() const { return qobject_cast<QListWidget*>(GetDlgItem(IDC_CONTACT_TABLES)); }

  SAVECONTACTCHOICE m_choice;
  std::vector<std::string> m_tables;
};
