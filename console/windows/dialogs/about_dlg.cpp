#include "windows/dialogs/about_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/strings.h"

QDialog* CAboutDlg::CreateDialogWidget() {
  auto* dialog = new QDialog;
  // Through the window's text, which the dialog's widget takes its title from.
  SetWindowText("About " + ui::LoadString(IDS_APP_TITLE));
  auto* layout = new QVBoxLayout(dialog);
  auto* version = new QLabel(QString::fromLatin1(ABOUT_VERSION_TEXT), dialog);
  // The object name is the control id in decimal, so the label can be found by that id.
  version->setObjectName(QString::number(IDC_ABOUT_VERSION));
  layout->addWidget(version);
  layout->addWidget(new QLabel(
      QStringLiteral("Copyright (C) Korvane Electronics. All rights reserved."), dialog));
  layout->addWidget(new QLabel(QStringLiteral("Release 2006-02-16"), dialog));
  layout->addWidget(ui::MakeCommandButton(dialog, QStringLiteral("OK"), IDOK, GetSafeHwnd()));
  return dialog;
}
