#pragma once
// KESTREL's settings dialog: the address and port of the exchange's CTI link and the trace type,
// kept in the provider's registry key and read by KESTREL at its next start.
#include <string>

#include "provider/settings_dialog.h"
#include "ui/dialog.h"
#include "win/registry.h"

inline constexpr UINT IDD_COMMUNICATION_PARAMS = 3001;
inline constexpr int IDC_SERVER_ADDRESS = 3003;
inline constexpr int IDC_SERVER_PORT = 3004;
inline constexpr int IDC_TRACE_NONE = 3015;
inline constexpr int IDC_TRACE_LEVEL1 = 3016;
inline constexpr int IDC_TRACE_LEVEL2 = 3017;
inline constexpr int IDC_ABOUT = 3011;
inline constexpr int IDC_SERVER_GROUP = 3024;
inline constexpr int IDC_ADDRESS_LABEL = 3025;
inline constexpr int IDC_PORT_LABEL = 3026;
inline constexpr int IDC_TRACE_GROUP = 3027;

inline constexpr int KSP_ADDRESS_FIELD_CHARS = 512;

// The port text as stored: its leading decimal digits, 0 when it does not start with one,
// 5002 when it is empty.
DWORD KSPPortFromText(const std::string& text);

class CCommunicationParamsDlg : public CDialog {
 public:
  // The configuration form tells the user after OK that TAPI applications must restart.
  CCommunicationParamsDlg(KSPSettingsDialogForm form, HWND parent);

  std::string m_strAddress;
  std::string m_strPort;
  int m_nTraceType = 0;
  int m_nRestartNotice = 0;

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void LoadSettings();
  // False, after telling the user why, when the settings could not be written.
  bool SaveSettings();
  void OnAbout();
  void OnTraceNone() { m_nTraceType = 0; }
  void OnTraceLevel1() { m_nTraceType = 1; }
  void OnTraceLevel2() { m_nTraceType = 2; }
  // Between the members and the controls; save takes the controls' values.
  void DoDataExchange(bool save);
  void ShowSystemError(LONG code);

  HKEY m_hKey = nullptr;
};
