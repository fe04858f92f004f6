#pragma once
// Drives KESTREL's dialogs as a user would, offscreen: work queued on the GUI thread finds the
// shown dialog, types into it and presses its buttons while its modal loop runs. Message boxes
// are answered with OK and recorded. Every dialog still open after a bound is cancelled, so a
// test that fails to close one fails instead of hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "contract/settings_key.h"
#include "provider/dialogs/communication_params_dlg.h"
#include "provider/dialogs/provider_about_dlg.h"
#include "testing/gui_app.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "win/registry.h"

namespace dialogs_test {

// The visible dialog of that resource, or null.
inline QDialog* ShownDialog(UINT templateId) {
  const QString name = QStringLiteral("IDD_%1").arg(templateId);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->objectName() == name) return qobject_cast<QDialog*>(widget);
  }
  return nullptr;
}

template <class T>
T* Control(QDialog& dialog, int id) {
  T* control = dialog.findChild<T*>(QString::number(id));
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

inline void Type(QDialog& dialog, int id, const std::string& text) {
  QLineEdit* edit = Control<QLineEdit>(dialog, id);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

inline void Press(QDialog& dialog, int id) { Control<QAbstractButton>(dialog, id)->click(); }

inline std::string Text(QDialog& dialog, int id) {
  return Control<QLineEdit>(dialog, id)->text().toStdString();
}

// The checked trace-type radio button's id, 0 when none is checked.
inline int CheckedTrace(QDialog& dialog) {
  for (int id : {IDC_TRACE_NONE, IDC_TRACE_LEVEL1, IDC_TRACE_LEVEL2})
    if (Control<QRadioButton>(dialog, id)->isChecked()) return id;
  return 0;
}

// Runs act on the dialog once the GUI thread gets to it; a test failure when it is not shown.
inline void WhenShown(UINT templateId, std::function<void(QDialog&)> act) {
  ui::PostToGuiThread([templateId, act = std::move(act)] {
    QDialog* dialog = ShownDialog(templateId);
    if (!dialog) {
      ADD_FAILURE() << "dialog " << templateId << " is not shown";
      return;
    }
    act(*dialog);
  });
}

// Sets up the application, a window to own the dialogs, the message-box recorder and the bound.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::GuiApp();
    ASSERT_TRUE(m_owner.CreateEx(nullptr, "Phone and Modem"));
    m_owner.AttachWidget(new QWidget);
    m_owner.ShowWindow(SW_SHOW);
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& box) {
      m_boxes.push_back(box);
      return IDOK;
    });
    m_bound.setSingleShot(true);
    QObject::connect(&m_bound, &QTimer::timeout, [] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
          ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " left open";
          dialog->reject();
        }
      }
    });
    m_bound.start(20000);
  }
  void TearDown() override {
    ui::SetMessageBoxHandler(nullptr);
    m_owner.DestroyWindow();
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : m_boxes) texts.push_back(box.text);
    return texts;
  }

  CWnd m_owner;
  std::vector<ui::MessageBoxRequest> m_boxes;
  QTimer m_bound;
};

}  // namespace dialogs_test
