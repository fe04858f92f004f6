// In-place editing of a list cell: what the drop-down starts on, and that only a choice the
// operator made is written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "testing/gui_app.h"
#include "windows/queue/edit_list_ctrl.h"

namespace {

TEST(InPlaceChoice, StartsOnTheCellsValueAndWritesOnlyAnExplicitChoice) {
  const std::vector<std::string> choices{"", "Sales", "Night", "night shift"};
  struct Case {
    int initialSelection;
    const char* cell;
    int initial;
  };
  // With -1 the cell decides: "NIGHT" finds index 2 regardless of case, and "Gone" finds nothing
  // and falls back to 0. A given index wins over the cell, so 3 stays 3 although the cell says
  // "Sales".
  for (const Case& c :
       {Case{-1, "NIGHT", 2}, Case{-1, "Gone", 0}, Case{-1, "", 0}, Case{3, "Sales", 3}}) {
    EXPECT_EQ(CInPlaceChoice(choices, c.initialSelection, c.cell).InitialIndex(), c.initial)
        << c.cell;
  }
  // A group that no longer exists starts the list on the empty entry; losing the focus then
  // must not clear the cell.
  CInPlaceChoice stray(choices, -1, "Gone");
  EXPECT_FALSE(stray.Result());
  CInPlaceChoice same(choices, -1, "Sales");
  same.OnOperatorSelect(1);
  EXPECT_FALSE(same.Result()) << "nothing changed";
  // Choosing the empty entry is a real result that holds an empty text, which differs from having
  // no result. Cancelling afterwards withdraws even a choice already made.
  CInPlaceChoice cleared(choices, -1, "Sales");
  cleared.OnOperatorSelect(0);
  EXPECT_EQ(cleared.Result(), std::string());
  cleared.OnCancel();
  EXPECT_FALSE(cleared.Result());
}

// A shown window with the list and a second widget that can take the focus away from it. The
// layout makes both children of the window, which deletes them.
struct EditScreen {
  EditScreen() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(other);
    list->setColumnCount(3);
    for (const char* tel : {"100", "200"})
      list->addTopLevelItem(new QTreeWidgetItem({tel, "name", "Sales"}));
    // Column 2 is the one that can be edited; a click on column 0 opens nothing.
    list->SetOwner(166, 2);
    list->SetChoices([] { return std::vector<std::string>{"", "Sales", "Night"}; });
    // Each write is logged as row and text before it is answered, so a refused write shows up in
    // the log too.
    list->SetEndEdit([this](int row, int, const std::string& text) {
      written.push_back(std::to_string(row) + " " + text);
      return accept;
    });
    window.resize(400, 200);
    window.show();
    list->setFocus();
    // Showing and focusing are handled before the first click, which takes its position from the
    // laid-out list.
    QApplication::processEvents();
  }
  // The height comes from the row and the horizontal position from the header section, 5 pixels
  // inside the column. The events go to the viewport, which is where an item view receives its
  // mouse input.
  void Click(int row, int column) {
    const QRect cell = list->visualItemRect(list->topLevelItem(row));
    const QPoint point(list->header()->sectionViewportPosition(column) + 5, cell.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, point, list->viewport()->mapToGlobal(point),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, list->viewport()->mapToGlobal(point),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
    QApplication::processEvents();
  }
  // The key is delivered straight to the target, whichever widget has the focus.
  void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::processEvents();
  }
  std::string Cell(int row) const { return list->topLevelItem(row)->text(2).toStdString(); }

  // Comes first because no widget may be created before the application object.
  QApplication& qt = ui_test::GuiApp();
  QWidget window;
  CEditListCtrl* list = new CEditListCtrl;
  QLineEdit* other = new QLineEdit;
  std::vector<std::string> written;
  bool accept = true;
};

TEST(EditListCtrl, TheSecondClickOpensTheListAndAStrayFocusLossWritesNothing) {
  EditScreen s;
  s.Click(1, 2);
  EXPECT_EQ(s.list->GetInPlaceList(), nullptr) << "the first click only selects";
  s.Click(1, 0);
  EXPECT_EQ(s.list->GetInPlaceList(), nullptr) << "not the editable column";
  s.Click(1, 2);
  CInPlaceList* combo = s.list->GetInPlaceList();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), "Sales");
  // The drop-down stands on "Sales", but the operator chose nothing, so losing the focus closes it
  // without a call to the end-edit handler.
  s.other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(s.list->GetInPlaceList(), nullptr);
  EXPECT_TRUE(s.written.empty());
  EXPECT_EQ(s.Cell(1), "Sales");
}

TEST(EditListCtrl, EscapeKeepsTheCellReturnWritesTheChoiceAndARefusalPutsItBack) {
  EditScreen s;
  s.Click(0, 2);
  s.Click(0, 2);
  ASSERT_NE(s.list->GetInPlaceList(), nullptr);
  // Down moves from "Sales" to "Night", so there is a pending choice for Escape to throw away.
  s.Key(s.list->GetInPlaceList(), Qt::Key_Down);
  s.Key(s.list->GetInPlaceList(), Qt::Key_Escape);
  EXPECT_EQ(s.list->GetInPlaceList(), nullptr);
  EXPECT_TRUE(s.written.empty());
  EXPECT_EQ(s.Cell(0), "Sales");

  // One click is enough now, since row 0 is still selected from before.
  s.Click(0, 2);
  ASSERT_NE(s.list->GetInPlaceList(), nullptr);
  s.Key(s.list->GetInPlaceList(), Qt::Key_Down);
  s.Key(s.list->GetInPlaceList(), Qt::Key_Return);
  EXPECT_EQ(s.written, (std::vector<std::string>{"0 Night"}));
  EXPECT_EQ(s.Cell(0), "Night");

  s.accept = false;
  s.Click(0, 2);
  ASSERT_NE(s.list->GetInPlaceList(), nullptr);
  // A pick in the open list: the list closes on it.
  CInPlaceList* combo = s.list->GetInPlaceList();
  combo->showPopup();
  // Qt sends activated for a user's choice and not when code changes the index, so the test emits
  // it itself.
  emit combo->activated(0);
  combo->hidePopup();
  QApplication::processEvents();
  // The entry is row 0, a blank and the empty text: the handler was asked, refused, and the cell
  // went back to "Night".
  EXPECT_EQ(s.written.back(), "0 ");
  EXPECT_EQ(s.Cell(0), "Night") << "the table did not take the empty group";
}

}  // namespace
