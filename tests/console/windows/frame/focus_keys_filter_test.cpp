/*
 * Sends key and focus events straight to a widget and to a line edit inside it, both covered by
 * one key hook. Each key may end up in the frame's posted messages, in the pane's own handler or
 * nowhere, and the test checks all three along with the untouched field.
 */
#include "windows/frame/focus_keys_filter.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "console/messages.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "ui/window.h"

namespace {

using console_test::Message;

// A lamp card's body with a control in it, its keys filtered for the frame.
TEST(PaneKeyHook, KeysOfThePaneAndItsControlsReachTheFrameBeforeTheControls) {
  ui_test::GuiApp();
  console_test::RecordingFrame frame;
  SetMainFrame(&frame);
  QWidget body;
  auto* field = new QLineEdit(&body);
  std::vector<WPARAM> own;
  int focused = 0;
  auto* hook = new CPaneKeyHook(
      &body,
      [&](int qtKey, const std::string& text) {
        return FilterPaneKeyToFrame(KeyPane::LampCard, qtKey, text, {},
                                    [&](PaneKey key) { own.push_back(key.code); });
      },
      [&] { ++focused; });
  hook->Watch(field);

  // sendEvent delivers at once, so the lists are filled when this returns and no event loop is
  // needed.
  const auto press = [&](QWidget* target, int key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &event);
  };
  press(field, Qt::Key_7, "7");
  press(field, Qt::Key_F4);
  press(&body, Qt::Key_Return, "\r");
  press(field, Qt::Key_Left);
  press(field, Qt::Key_Escape);
  press(field, Qt::Key_Shift);
  EXPECT_TRUE(field->text().isEmpty()) << "the card's filter took every key";
  EXPECT_EQ(frame.m_posted, (std::vector<Message>{{WMUSER_CHAR, '7', 1},
                                                  {WM_COMMAND, ID_VIEW_F4, 0},
                                                  {WMUSER_VIRTUAL_KEY, VK_RETURN, 1}}));
  // Left is the single key handed to the pane itself. Escape and Shift appear in neither list, and
  // the field stayed empty.
  EXPECT_EQ(own, std::vector<WPARAM>{VK_LEFT});

  QFocusEvent focus(QEvent::FocusIn);
  QCoreApplication::sendEvent(field, &focus);
  EXPECT_EQ(focused, 1);
  // The frame is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  SetMainFrame(nullptr);
}

}  // namespace
