/*
 * Builds and runs four modal-style dialogs: the choice of the operator's extension, the station
 * passcode, a warning that can be switched off, and the log-in form. CreateDialogWidget lays out
 * controls whose object names are their numeric IDs, OnInitDialog fills them where a dialog needs
 * start values, and OnOK reads them back before the dialog finishes. The extension choice takes
 * its list and its Cancel rule from a model without widgets. The passcode rules sit in a free
 * function whose verdict the dialog applies, so both can be exercised without a window.
 */
#include "windows/dialogs/identity_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "console/helpers.h"
#include "console/trace_log.h"
#include "ui/strings.h"
#include "win/protect.h"
#include "win/registry.h"

// Takes a snapshot of the lines: a station added later does not appear in this model. A negative
// first index ends the loop at once, which leaves the list empty and the initial selection at -1.
CSelectExtensionModel::CSelectExtensionModel(const CTAPILine& tapi, int currentLine)
    : m_bCurrentValid(tapi.IsValidLine(currentLine)) {
  for (int line = tapi.GetFirstLineIndex(); line >= 0 && line < tapi.GetLineEnd(); ++line) {
    const LINERECORD& record = tapi.m_pLines[static_cast<std::size_t>(line)];
    if (record.devType == 2) m_entries.push_back({record.strAddress, line});
  }
  // Extensions compare as text, so "1000" comes before "200". Being stable, the sort leaves equal
  // extensions in line-index order.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const Entry& a, const Entry& b) { return a.extension < b.extension; });
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].lineIndex == currentLine) m_nInitial = static_cast<int>(i);
  if (m_nInitial < 0 && !m_entries.empty()) m_nInitial = 0;
}

// The chosen line starts as the current one, so GetChosenLine still returns the current line after
// a cancel.
CDlgSelectExtension::CDlgSelectExtension(const CTAPILine& tapi, int currentLine, BOOL bringToFront,
                                         HWND parent)
    : CConsoleDialog(IDD_SELECT_EXTENSION, parent),
      m_nChosenLine(currentLine),
      m_bBringToFront(bringToFront),
      m_model(tapi, currentLine) {}

QDialog* CDlgSelectExtension::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Select an operator's extension");
  auto* layout = new QVBoxLayout(dialog);
  auto* list = new QComboBox(dialog);
  list->setObjectName(QString::number(IDC_EXTENSION_LIST));
  layout->addWidget(list);
  layout->addLayout(MakeButtons(dialog));
  return dialog;
}

BOOL CDlgSelectExtension::OnInitDialog() {
  QComboBox* list = List();
  // The item data carries the line index. OnOK reads it back from there, since the row number says
  // nothing about the line.
  for (const CSelectExtensionModel::Entry& entry : m_model.Entries())
    list->addItem(QString::fromStdString(entry.extension), entry.lineIndex);
  // For an empty list this is -1, which leaves the box without a selection.
  list->setCurrentIndex(m_model.InitialSelection());
  GetDlgItem(IDCANCEL)->setEnabled(m_model.CancelEnabled());
  if (m_bBringToFront) {
    GetWidget()->raise();
    GetWidget()->activateWindow();
  }
  return TRUE;
}

void CDlgSelectExtension::OnOK() {
  const int index = List()->currentIndex();
  // With no selection the dialog stays open and the chosen line is unchanged.
  if (index < 0) return;
  m_nChosenLine = List()->itemData(index).toInt();
  Finish(IDOK);
}

void CDlgSelectExtension::OnCancel() {
  if (m_model.CancelEnabled()) {
    Finish(IDCANCEL);
    return;
  }
  // With Cancel disabled, Esc and the title bar's close do not get past it either: they hid
  // the dialog, which must stay in front of the operator.
  if (QWidget* widget = GetWidget()) widget->show();
}

DialogVerdict StoreStationPasscode(const std::string& passcode) {
  // Both tests come before the registry is touched, so "123" or "12a4" leaves a stored passcode as
  // it was.
  if (passcode.size() != PASSCODE_LENGTH || !PassesRule(passcode, IsDigitChar))
    return {IDS_INVALID_PASSCODE, MB_ICONHAND, false, {}};
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    TraceLog("[CDlgPassword::OnOK] Failed to open the registry key.");
    return CloseWithError(IDS_PASSCODE_NOT_STORED);
  }
  // An empty blob means the protection failed. It is turned into an error code so that the write
  // is skipped and the previous value is not replaced by an empty one.
  const std::vector<BYTE> blob = win::ProtectSecret(passcode);
  const LONG result = blob.empty() ? ERROR_ACCESS_DENIED
                                   : RegSetValueEx(key, OPT_STN_PASSWORD, 0, REG_BINARY,
                                                   blob.data(), static_cast<DWORD>(blob.size()));
  // Closed before the result is examined, so the failure and success paths both release the key.
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    TraceLog("[CDlgPassword::OnOK] Failed to write the station password registry entry.");
    return CloseWithError(IDS_PASSCODE_NOT_STORED);
  }
  return CloseQuietly();
}

QDialog* CDlgPassword::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Enter the station passcode");
  auto* form = new QFormLayout(dialog);
  QLineEdit* passcode = MakeEdit(dialog, IDC_PASSCODE, PASSCODE_LENGTH, IsDigitChar);
  passcode->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Passcode:"), passcode);
  form->addRow(MakeButtons(dialog));
  return dialog;
}

void CDlgPassword::OnOK() { Apply(StoreStationPasscode(GetItemText(IDC_PASSCODE))); }

// The text is resolved from its string ID here, before CreateDialogWidget needs it for the label.
CDlgWarning::CDlgWarning(UINT textId, HWND parent)
    : CConsoleDialog(IDD_WARNING, parent), m_strText(ui::LoadString(textId)) {}

QDialog* CDlgWarning::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("[Harborline Operator]");
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QLabel(QString::fromStdString(m_strText), dialog);
  text->setObjectName(QString::number(IDC_WARNING_TEXT));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* dontShow = new QCheckBox(QStringLiteral("In the future, do not show this warning"), dialog);
  dontShow->setObjectName(QString::number(IDC_WARNING_DONT_SHOW));
  layout->addWidget(dontShow);
  layout->addLayout(MakeButtons(dialog, {{"OK", IDOK}}));
  return dialog;
}

// An unticked box writes nothing, so the stored setting stays as it is.
void CDlgWarning::OnOK() {
  if (qobject_cast<QCheckBox*>(GetDlgItem(IDC_WARNING_DONT_SHOW))->isChecked())
    WriteSystemDword(SYS_COFRA_FEATURE, 0);
  Finish(IDOK);
}

std::string LogInConfirmation(const std::string& loginId, const std::string& extension) {
  return "ID : " + loginId + "\n\r전화번호 : " + extension;
}

QDialog* CDlgLogIn::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Log In");
  auto* form = new QFormLayout(dialog);
  form->addRow(QStringLiteral("Login ID :"), MakeEdit(dialog, IDC_LOGIN_ID, LOGIN_FIELD_LIMIT));
  QLineEdit* password = MakeEdit(dialog, IDC_LOGIN_PASSWORD, LOGIN_FIELD_LIMIT);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Password: "), password);
  QLineEdit* extension = MakeEdit(dialog, IDC_LOGIN_EXTENSION, LOGIN_EXTENSION_LIMIT);
  extension->setReadOnly(true);
  form->addRow(QStringLiteral("Operator's Extension:"), extension);
  form->addRow(MakeButtons(dialog));
  return dialog;
}

// By the Windows dialog convention, FALSE says that the focus has been set here and must not be
// moved to the first control.
BOOL CDlgLogIn::OnInitDialog() {
  SetItemText(IDC_LOGIN_EXTENSION,
              ReadOptionString(OPT_OPERATOR_TEL).substr(0, LOGIN_EXTENSION_LIMIT));
  GetDlgItem(IDC_LOGIN_ID)->setFocus();
  return FALSE;
}

void CDlgLogIn::OnOK() {
  ::MessageBox(GetSafeHwnd(),
               LogInConfirmation(GetItemText(IDC_LOGIN_ID), GetItemText(IDC_LOGIN_EXTENSION)),
               ui::LoadString(IDS_APP_TITLE), MB_OK);
  // Nothing goes to the exchange: the password is not kept past the dialog.
  SetItemText(IDC_LOGIN_PASSWORD, {});
  Finish(IDOK);
}
