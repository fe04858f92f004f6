// Console's start against the test exchange, as its program builds it: the alerts of the start
// and the start-up window belong to the main window, the start-up window goes with the end of
// the start, and the first key the operator types goes to the incoming calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "win/protect.h"
#include "windows/buttons/view_buttons.h"

namespace {

QWidget* StartUpWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QStringLiteral("IDD_338")) return widget;
  return nullptr;
}

bool Inside(QWidget* widget, QWidget* container) {
  return widget && container && (widget == container || container->isAncestorOf(widget));
}

TEST(ConsoleStartUp, AlertsBelongToTheMainWindowAndTheFirstKeyReachesTheIncomingCalls) {
  console_test::PrepareConsoleRootWithPasscode("200");
  if (HasFatalFailure()) return;
  testing_support::KestrelChain chain;
  ASSERT_TRUE(chain.StartDemo(console_test::kPasscode));
  {
    console_test::ConsoleProgram console;
    std::vector<HWND> owners;
    ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& request) {
      owners.push_back(request.owner);
      console.boxes.push_back(request.text);
      return IDOK;
    });
    ASSERT_TRUE(console.Start());
    CMainFrame& frame = *console.Frame();
    QWidget* startUp = nullptr;
    ui_test::PumpUntil([&] { return (startUp = StartUpWindow()) != nullptr; }, 5000);
    ASSERT_NE(startUp, nullptr) << "the start-up window";
    EXPECT_EQ(startUp->parentWidget(), frame.GetWidget()) << "owned by the main window";

    QWidget* incoming = frame.GetPane(ConsoleView::Incoming)->GetWidget();
    // The start ends with the start-up window gone and the incoming calls in the focus.
    ASSERT_TRUE(ui_test::PumpUntil(
        [&] { return !StartUpWindow() && Inside(frame.GetWidget()->focusWidget(), incoming); },
        30000))
        << "focus in "
        << (frame.GetWidget()->focusWidget()
                ? frame.GetWidget()->focusWidget()->metaObject()->className()
                : "nothing");
    // Each alert of the start belongs to the main window or one of its panes.
    for (std::size_t i = 0; i < owners.size(); ++i) {
      CWnd* owner = FromHandle(owners[i]);
      EXPECT_TRUE(owner && Inside(owner->GetWidget(), frame.GetWidget())) << console.boxes[i];
    }

    // A digit typed now goes on from the incoming calls to the destination field.
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    QApplication::sendEvent(frame.GetWidget()->focusWidget(), &five);
    ui_test::PumpUntil([] { return false; }, 200);
    auto* buttons = dynamic_cast<CViewButtons*>(frame.GetPane(ConsoleView::Buttons));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->GetDestination(), "5");
  }
  chain.Stop();
}

}  // namespace
