/*
 * Declares the About box, whose base class gets the template id while CreateDialogWidget supplies
 * the widgets.
 */
#pragma once
// The About box.
#include "console/command_ids.h"
#include "ui/dialog.h"

inline constexpr int IDC_ABOUT_VERSION = 1145;
inline constexpr const char* ABOUT_VERSION_TEXT = "Harborline Operator Version 1.3.5.7";

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(HWND parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}

 protected:
  QDialog* CreateDialogWidget() override;
};
