/*
 * Supplies the program's icon and the modal About box, which the wizard opens from its
 * system-command handler and whose texts are fixed in the code.
 */
#include "gristmill/about_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace gristmill {

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/icons/128.svg")); }

CAboutDlg::CAboutDlg(HWND parent) : CDialog(IDD_ABOUTBOX, parent) {
  SetWindowText("About Gristmill");
}

QDialog* CAboutDlg::CreateDialogWidget() {
  // Built without a parent; the labels and the button take the dialog as theirs, so Qt deletes
  // them together with it.
  auto* dialog = new QDialog;
  auto* layout = new QHBoxLayout(dialog);
  auto* icon = new QLabel(dialog);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(QStringLiteral("Gristmill Version 1.3.5.7"), dialog));
  texts->addWidget(new QLabel(QStringLiteral("Copyright (C) 2006 Korvane Electronics"), dialog));
  layout->addLayout(texts);
  layout->addWidget(ui::MakeCommandButton(dialog, QStringLiteral("OK"), IDOK, GetSafeHwnd()), 0,
                    Qt::AlignTop);
  return dialog;
}

}  // namespace gristmill
