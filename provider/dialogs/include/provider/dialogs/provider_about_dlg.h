#pragma once
// KESTREL's About box: the provider's name and version.
#include "ui/dialog.h"

inline constexpr UINT IDD_PROVIDER_ABOUT = 100;

class CProviderAboutDlg : public CDialog {
 public:
  explicit CProviderAboutDlg(HWND parent);

 protected:
  QDialog* CreateDialogWidget() override;
};
