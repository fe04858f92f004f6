#pragma once
// An edit that takes only name characters (IsNameChar); the groups pane names its groups in it.
#include <QLineEdit>

#include "windows/dialogs/console_dialog.h"

class CNameEdit : public QLineEdit {
 public:
  explicit CNameEdit(QWidget* parent = nullptr) : QLineEdit(parent) {
    SetCharRule(this, IsNameChar);
  }
};
