/*
 * An about box whose content, a title, a version line and an OK button, is built in code as Qt
 * widgets.
 */
#include "provider/dialogs/provider_about_dlg.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "link/trace.h"
#include "provider_texts.h"

CProviderAboutDlg::CProviderAboutDlg(HWND parent) : CDialog(IDD_PROVIDER_ABOUT, parent) {
  SetWindowText("About KESTREL");
}

QDialog* CProviderAboutDlg::CreateDialogWidget() {
  CWnd* owner = FromHandle(GetOwner());
  // Without an owner the dialog has no Qt parent and is a top-level window.
  auto* dialog = new QDialog(owner ? owner->GetWidget() : nullptr);
  auto* layout = new QVBoxLayout(dialog);
  // Parented to dialog, the labels are deleted with it.
  layout->addWidget(new QLabel(KSP_PROVIDER_TITLE, dialog));
  layout->addWidget(new QLabel(QStringLiteral("KESTREL.TSP %1").arg(KSP_VERSION_TEXT), dialog));
  layout->addWidget(ui::MakeCommandButton(dialog, "OK", IDOK, GetSafeHwnd()));
  return dialog;
}
