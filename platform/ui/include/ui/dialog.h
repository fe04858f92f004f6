#pragma once
// Dialogs with control ids: modal (DoModal runs a nested message loop until EndDialog) or
// modeless (Create). Controls are widgets whose object name is their id. A test installs a
// handler that answers modal dialogs in place of the user.
#include <QDialog>
#include <functional>

#include "ui/message_box.h"
#include "ui/window.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr);

  UINT GetTemplateId() const { return m_nTemplateId; }

  // IDOK, IDCANCEL or the value given to EndDialog; -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  BOOL Create();
  void EndDialog(int result);

  // The control with that id; null when there is none.
  QWidget* GetDlgItem(int id) const;
  // The registered window class the dialog's window bears, so that FindWindow finds it; set
  // before the window is made. None by default.
  void SetWindowClass(const char* className) { m_lpszClassName = className; }

 protected:
  // The dialog's widget with its controls; the default is an empty dialog.
  virtual QDialog* CreateDialogWidget();
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  BOOL Build();

  UINT m_nTemplateId;
  HWND m_hWndParent;
  const char* m_lpszClassName = nullptr;
  bool m_bEnded = false;
  int m_nResult = IDCANCEL;
};

namespace ui {

using ModalDialogHandler = std::function<INT_PTR(CDialog&)>;
// Answers every modal dialog after its initialisation, in place of running it (an empty
// handler restores running them).
void SetModalDialogHandler(ModalDialogHandler handler);

// A push button that sends WM_COMMAND with its id to the window when clicked.
QWidget* MakeCommandButton(QWidget* parent, const QString& text, int id, HWND window);

}  // namespace ui
