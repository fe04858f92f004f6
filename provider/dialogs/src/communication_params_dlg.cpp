/*
 * Edits a link address, a port and a trace type held in one registry key, through a Qt dialog
 * built in code. OnInitDialog fills the members from the registry, or from defaults when the key
 * cannot be opened, and copies them to the controls; OnOK goes the other way, from controls to
 * members and then through SaveSettings to the registry. The key is open only while it is read or
 * written, so m_hKey is null while the user edits.
 */
#include "provider/dialogs/communication_params_dlg.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "provider/dialogs/provider_about_dlg.h"
#include "provider_texts.h"

namespace {

constexpr const char* kDefaultAddress = "127.0.0.1";
// Shown when the key opens but its address cannot be read as a string; a key that does not open
// gives kDefaultAddress instead.
constexpr const char* kUnreadableAddress = "1.1.1.1";
constexpr DWORD kDefaultPort = 6000;
// Stored when the user clears the port field, whereas kDefaultPort is what the field shows when no
// port could be read.
constexpr DWORD kEmptyPort = 5002;

QLineEdit* Edit(const CDialog& dialog, int id) {
  // The cast is unchecked, so the ID must be one that CreateDialogWidget gave to a QLineEdit.
  return static_cast<QLineEdit*>(dialog.GetDlgItem(id));
}

QRadioButton* Radio(const CDialog& dialog, int id) {
  return static_cast<QRadioButton*>(dialog.GetDlgItem(id));
}

// Stores the ID as the object name, 3003 as "3003", and returns the widget so that the call can
// wrap its creation.
template <class T>
T* Named(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Leaves out untouched on failure, so callers put their default there first. Size alone would not
// do as a check: the string "abc" with its NUL also fills four bytes, hence the test of the type.
bool ReadDword(HKEY key, const char* name, DWORD* out) {
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return false;
  *out = value;
  return true;
}

// The system's text for the registry's results.
std::string SystemErrorText(LONG code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_KEY_DELETED:
      return "Illegal operation attempted on a registry key that has been marked for deletion.";
    default: return "Error " + std::to_string(code) + ".";
  }
}

}  // namespace

// Reading stops at the first character that is not a digit, after any leading spaces: " 80x" gives
// 80, while "abc" and "-1" give 0.
DWORD KSPPortFromText(const std::string& text) {
  if (text.empty()) return kEmptyPort;
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  std::uint64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // Digits beyond what the value holds keep it at its largest.
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<DWORD>(value);
}

CCommunicationParamsDlg::CCommunicationParamsDlg(KSPSettingsDialogForm form, HWND parent)
    : CDialog(IDD_COMMUNICATION_PARAMS, parent),
      m_nRestartNotice(form == KSPSettingsDialogForm::Configure ? 1 : 0) {
  SetWindowText("Communication Parameters");
}

QDialog* CCommunicationParamsDlg::CreateDialogWidget() {
  CWnd* owner = FromHandle(GetOwner());
  // The widgets and layouts made below end up with a Qt parent that deletes them, so only the
  // dialog itself is handed to the caller.
  auto* dialog = new QDialog(owner ? owner->GetWidget() : nullptr);
  const HWND hwnd = GetSafeHwnd();

  auto* server =
      Named(new QGroupBox("Connect to Server [ Harborline Link ]", dialog), IDC_SERVER_GROUP);
  auto* serverGrid = new QGridLayout(server);
  serverGrid->addWidget(Named(new QLabel("Server IP Address : ", server), IDC_ADDRESS_LABEL), 0, 0);
  auto* address = Named(new QLineEdit(server), IDC_SERVER_ADDRESS);
  address->setMaxLength(KSP_ADDRESS_FIELD_CHARS);
  serverGrid->addWidget(address, 0, 1);
  serverGrid->addWidget(Named(new QLabel("Server Port No : ", server), IDC_PORT_LABEL), 1, 0);
  serverGrid->addWidget(Named(new QLineEdit(server), IDC_SERVER_PORT), 1, 1);

  auto* trace = Named(new QGroupBox("Trace Type", dialog), IDC_TRACE_GROUP);
  auto* traceRow = new QHBoxLayout(trace);
  for (const auto& [id, text] :
       {std::pair{IDC_TRACE_NONE, "None"}, std::pair{IDC_TRACE_LEVEL1, "Level 1"},
        std::pair{IDC_TRACE_LEVEL2, "Level 2"}}) {
    auto* radio = Named(new QRadioButton(text, trace), id);
    // Posting sends the click through OnCommand. The lambda holds copies of hwnd and id because it
    // outlives this loop.
    QObject::connect(radio, &QRadioButton::clicked, radio, [hwnd, id = id] {
      ::PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
    });
    traceRow->addWidget(radio);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ui::MakeCommandButton(dialog, "&OK", IDOK, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "&Cancel", IDCANCEL, hwnd));
  buttons->addWidget(ui::MakeCommandButton(dialog, "&About", IDC_ABOUT, hwnd));

  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(server);
  layout->addWidget(trace);
  layout->addLayout(buttons);
  return dialog;
}

BOOL CCommunicationParamsDlg::OnInitDialog() {
  // Read access is enough here; SaveSettings opens the key again for writing.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_READ, &m_hKey) != ERROR_SUCCESS) {
    m_hKey = nullptr;
    m_strAddress = kDefaultAddress;
    m_strPort = std::to_string(kDefaultPort);
    m_nTraceType = 0;
  } else {
    LoadSettings();
    RegCloseKey(m_hKey);
    m_hKey = nullptr;
  }
  DoDataExchange(false);
  Edit(*this, IDC_SERVER_ADDRESS)->setFocus();
  // A stored type other than 1 or 2 shows as None, and OK then writes 0 in its place.
  const int checked = m_nTraceType == 1   ? IDC_TRACE_LEVEL1
                      : m_nTraceType == 2 ? IDC_TRACE_LEVEL2
                                          : IDC_TRACE_NONE;
  Radio(*this, checked)->setChecked(true);
  return FALSE;  // the focus is set
}

void CCommunicationParamsDlg::LoadSettings() {
  // The whole field is read back: a shorter buffer would show a long host name as unreadable,
  // and OK would then replace it.
  std::vector<BYTE> text(KSP_ADDRESS_FIELD_CHARS + 1, 0);
  DWORD type = REG_NONE;
  DWORD size = static_cast<DWORD>(text.size());
  if (RegQueryValueEx(m_hKey, "IP Address", nullptr, &type, text.data(), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // A registry string need not end in a NUL, so the returned size bounds the search for one.
    m_strAddress.assign(reinterpret_cast<const char*>(text.data()),
                        strnlen(reinterpret_cast<const char*>(text.data()), size));
  } else {
    m_strAddress = kUnreadableAddress;
  }
  DWORD port = kDefaultPort;
  ReadDword(m_hKey, "Port No", &port);
  m_strPort = std::to_string(port);
  DWORD traceType = 0;
  ReadDword(m_hKey, "DebugType", &traceType);
  m_nTraceType = static_cast<int>(traceType);
}

void CCommunicationParamsDlg::DoDataExchange(bool save) {
  QLineEdit* address = Edit(*this, IDC_SERVER_ADDRESS);
  QLineEdit* port = Edit(*this, IDC_SERVER_PORT);
  if (!save) {
    address->setText(QString::fromStdString(m_strAddress));
    port->setText(QString::fromStdString(m_strPort));
    return;
  }
  m_strAddress = address->text().toStdString();
  m_strPort = port->text().toStdString();
  // The buttons are read directly, so the result does not depend on whether a click's posted
  // command has been handled yet.
  if (Radio(*this, IDC_TRACE_NONE)->isChecked()) OnTraceNone();
  if (Radio(*this, IDC_TRACE_LEVEL1)->isChecked()) OnTraceLevel1();
  if (Radio(*this, IDC_TRACE_LEVEL2)->isChecked()) OnTraceLevel2();
}

void CCommunicationParamsDlg::OnOK() {
  // Must come first, since SaveSettings writes the members and not the controls.
  DoDataExchange(true);
  // The restart notice would tell of changes that were not made.
  if (SaveSettings() && m_nRestartNotice == 1)
    MessageBox(GetSafeHwnd(), KSP_RESTART_NOTICE, KSP_PROVIDER_TITLE, MB_OK | MB_ICONINFORMATION);
  CDialog::OnOK();
}

bool CCommunicationParamsDlg::SaveSettings() {
  // When the open fails, creation is tried and its result replaces rc, so the message tells why
  // creating failed.
  LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_WRITE, &m_hKey);
  if (rc != ERROR_SUCCESS) {
    DWORD disposition = 0;
    rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &m_hKey, &disposition);
  }
  if (rc != ERROR_SUCCESS) {
    m_hKey = nullptr;
    ShowSystemError(rc);
    MessageBox(GetSafeHwnd(), "Unable to create the key in the registry", KSP_PROVIDER_TITLE,
               MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // An emptied address field is stored as 127.0.0.1.
  const std::string address = m_strAddress.empty() ? kDefaultAddress : m_strAddress;
  const DWORD port = KSPPortFromText(m_strPort);
  const auto traceType = static_cast<DWORD>(m_nTraceType);
  // The size includes the NUL. Each later write runs only if the one before succeeded, so rc keeps
  // the first failure for the message.
  rc =
      RegSetValueEx(m_hKey, "IP Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                    static_cast<DWORD>(address.size() + 1));
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueEx(m_hKey, "Port No", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port),
                       sizeof port);
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueEx(m_hKey, "DebugType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&traceType),
                       sizeof traceType);
  // Closed before rc is examined, so success and failure both leave m_hKey null.
  RegCloseKey(m_hKey);
  m_hKey = nullptr;
  if (rc != ERROR_SUCCESS) {
    ShowSystemError(rc);
    return false;
  }
  return true;
}

void CCommunicationParamsDlg::OnAbout() {
  CProviderAboutDlg about(GetSafeHwnd());
  about.DoModal();
}

BOOL CCommunicationParamsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low 16 bits carry the control ID and the high ones may carry a notification code, so
  // 0x10BC3 still selects 3011, IDC_ABOUT.
  switch (wParam & 0xFFFF) {
    case IDC_ABOUT: OnAbout(); return TRUE;
    case IDC_TRACE_NONE: OnTraceNone(); return TRUE;
    case IDC_TRACE_LEVEL1: OnTraceLevel1(); return TRUE;
    case IDC_TRACE_LEVEL2: OnTraceLevel2(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

void CCommunicationParamsDlg::ShowSystemError(LONG code) {
  MessageBox(GetSafeHwnd(), SystemErrorText(code), KSP_PROVIDER_TITLE, MB_OK | MB_ICONEXCLAMATION);
}
