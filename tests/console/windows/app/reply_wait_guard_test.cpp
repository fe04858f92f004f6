// What the operator's input does to the windows while the engine waits for a reply.
#include "windows/app/reply_wait_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "testing/gui_app.h"
#include "ui/message_box.h"

namespace {

class ReplyWaitGuard : public ::testing::Test {
 protected:
  // Shows both windows here, so they are already open when a test builds its guard. The guard's
  // rules differ between such windows and ones opened later.
  void SetUp() override {
    ui::SetBeepHandler([this] { ++m_beeps; });
    auto* layout = new QVBoxLayout(&m_frame);
    // The layout hands the field to m_frame, which deletes it; m_field only borrows it.
    m_field = new QLineEdit;
    layout->addWidget(m_field);
    m_frame.show();
    m_dialog.show();
  }
  // The handler captures this fixture, so it has to go before the fixture does.
  void TearDown() override { ui::SetBeepHandler(nullptr); }

  QApplication& m_app = ui_test::GuiApp();  // before the widgets
  QWidget m_frame;
  QLineEdit* m_field = nullptr;
  QDialog m_dialog;  // a modeless window open when the wait begins
  int m_beeps = 0;
};

TEST_F(ReplyWaitGuard, TheWindowsOpenAtTheStartBeepAtInputAndKeepTheirWindows) {
  // Held by pointer so that the test can end the wait halfway and check what comes back.
  auto guard = std::make_unique<CReplyWaitGuard>(&m_frame);
  const QCursor* cursor = QApplication::overrideCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->shape(), Qt::WaitCursor);

  QTest::keyClick(m_field, Qt::Key_5);
  EXPECT_EQ(m_field->text(), "") << "the key was dropped";
  QTest::mouseClick(m_field, Qt::LeftButton);
  EXPECT_EQ(m_beeps, 2) << "the key and the click";
  EXPECT_FALSE(m_dialog.close()) << "the dialog stays while the wait may still use it";
  EXPECT_TRUE(m_dialog.isVisible());
  // Two beeps from the key and the click, and a third from the refused close.
  EXPECT_EQ(m_beeps, 3);

  // A box the wait's own events open works as always, under the usual cursor.
  auto* box = new QDialog;
  auto* answer = new QLineEdit(box);
  box->show();
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  QTest::keyClick(answer, Qt::Key_7);
  EXPECT_EQ(answer->text(), "7");
  EXPECT_EQ(m_beeps, 3);
  box->hide();
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the wait's again";
  // Shown again so that the delete below meets a visible box: hiding and deleting are separate
  // ways for a box to end, and each must bring the wait cursor back.
  box->show();
  delete box;
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "a box deleted shown";
  EXPECT_TRUE(m_frame.close()) << "the frame defers its close itself";
  // The field needs its window open again for the key typed after the wait.
  m_frame.show();

  guard.reset();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::keyClick(m_field, Qt::Key_5);
  EXPECT_EQ(m_field->text(), "5");
  EXPECT_TRUE(m_dialog.close());
  EXPECT_EQ(m_beeps, 3);
}

}  // namespace
