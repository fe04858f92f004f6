#pragma once
// The wizard's About box, reached from the main dialog's system menu.
#include "ui/dialog.h"

class QIcon;

namespace gristmill {

inline constexpr UINT IDD_ABOUTBOX = 100;
// The system-menu command of the About box; 16 to 31 all reach it.
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
inline constexpr UINT IDS_ABOUTBOX = 101;

// The program's icon (resource 128), drawn from its SVG.
QIcon ProgramIcon();

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(HWND parent = nullptr);

 protected:
  QDialog* CreateDialogWidget() override;
};

}  // namespace gristmill
