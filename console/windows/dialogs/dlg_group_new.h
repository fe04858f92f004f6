#pragma once
// New BLF Group: the name of a new user group, handed to the document for its New Group command.
#include <string>

#include "console/blf_groups.h"
#include "console/string_ids.h"
#include "windows/dialogs/console_dialog.h"

inline constexpr int IDC_GROUP_NAME = 1012;
inline constexpr int GROUP_NAME_LIMIT = 50;

// The name as typed, blanks included, against the groups there are.
DialogVerdict CheckNewGroupName(const CBLFGroups& groups, const std::string& name);

class CDlgGroupNew : public CConsoleDialog {
 public:
  CDlgGroupNew(CBLFGroups& groups, HWND parent)
      : CConsoleDialog(IDD_GROUP_NEW, parent), m_groups(groups) {}

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CBLFGroups& m_groups;
};
