#pragma once
// How the engine learns who the operator is: the operator's extension among the station lines,
// the station passcode for the exchange's programming service, the warning after a refused
// login with its "do not show again" box, and the File menu's Log In.
#include <QComboBox>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "windows/dialogs/console_dialog.h"

inline constexpr int IDC_EXTENSION_LIST = 1082;
inline constexpr int IDC_PASSCODE = 1086;
inline constexpr int PASSCODE_LENGTH = 4;
inline constexpr int IDC_WARNING_TEXT = 1116;
inline constexpr int IDC_WARNING_DONT_SHOW = 1115;
inline constexpr int IDC_LOGIN_ID = 1045;
inline constexpr int IDC_LOGIN_PASSWORD = 1042;
inline constexpr int IDC_LOGIN_EXTENSION = 1047;
inline constexpr int LOGIN_FIELD_LIMIT = 8;
inline constexpr int LOGIN_EXTENSION_LIMIT = 50;

// The digital stations (device type 2) by extension, the current line preselected.
class CSelectExtensionModel {
 public:
  struct Entry {
    std::string extension;
    int lineIndex;
  };
  CSelectExtensionModel(const CTAPILine& tapi, int currentLine);
  const std::vector<Entry>& Entries() const { return m_entries; }
  // The entry of the current line, else the first; -1 when there is none.
  int InitialSelection() const { return m_nInitial; }
  // A line must be chosen while the current one is no line, unless there is none to choose.
  bool CancelEnabled() const { return m_bCurrentValid || m_entries.empty(); }

 private:
  std::vector<Entry> m_entries;
  int m_nInitial = -1;
  bool m_bCurrentValid;
};

class CDlgSelectExtension : public CConsoleDialog {
 public:
  CDlgSelectExtension(const CTAPILine& tapi, int currentLine, BOOL bringToFront, HWND parent);
  int GetChosenLine() const { return m_nChosenLine; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  QComboBox* List() const { return qobject_cast<QComboBox*>(GetDlgItem(IDC_EXTENSION_LIST)); }

  int m_nChosenLine;
  BOOL m_bBringToFront;
  CSelectExtensionModel m_model;
};

// Stores the passcode as Option "Stn Password" in its protected form. A passcode of any other
// length than four digits stays for another try; a failed store is reported and closes.
DialogVerdict StoreStationPasscode(const std::string& passcode);

class CDlgPassword : public CConsoleDialog {
 public:
  explicit CDlgPassword(HWND parent) : CConsoleDialog(IDD_PASSWORD, parent) {}

 protected:
  QDialog* CreateDialogWidget() override;
  void OnOK() override;
};

// Ticked, the warning is not shown again: System "Cofra Feature" becomes 0.
class CDlgWarning : public CConsoleDialog {
 public:
  CDlgWarning(UINT textId, HWND parent);

 protected:
  QDialog* CreateDialogWidget() override;
  void OnOK() override;

 private:
  std::string m_strText;
};

// The text of the box that confirms a log-in: the ID and the extension, never the password.
std::string LogInConfirmation(const std::string& loginId, const std::string& extension);

class CDlgLogIn : public CConsoleDialog {
 public:
  explicit CDlgLogIn(HWND parent) : CConsoleDialog(IDD_LOGIN, parent) {}

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};
