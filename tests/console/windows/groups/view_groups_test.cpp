// The groups view over a stand-in document: which groups are rows, where a new one lands, what
// the operator may do with each kind of group, and the drops that are refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "console/helpers.h"
#include "console/messages.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "ui/clipboard.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "windows/calllist/call_drag.h"
#include "windows/groups/view_groups.h"

namespace {

// Stands in for the document behind the view. Tests set its public fields to choose the answers,
// and delete, rename and copy requests are logged in m_calls as text, so one comparison checks
// their order and arguments. A change of the current group is not logged; it shows in
// m_strCurrent.
class GroupsDocument : public CDocument, public IConsoleDocument, public IGroupsViewDocument {
 public:
  CTAPILine* GetTapiLine() override { return nullptr; }
  BOOL IsTapiReady() override { return TRUE; }
  int ReqDevSpecificStationGroupList() override { return m_nStationListResult; }
  HRESULT LoadBLFGroupList() override { return 0; }
  const std::vector<std::string>& GetGroupNames() override { return m_names; }
  // This matches the first four entries of m_names. "*10 Sales" also starts with a star but lies
  // beyond them.
  int GetDefaultGroupCount() override { return 4; }
  int GetGroupCount() override { return m_nGroupCount ? m_nGroupCount : int(m_names.size()); }
  std::string GetLastSelectedGroup() override { return m_strCurrent; }
  void SetLastSelectedGroup(const std::string& name) override { m_strCurrent = name; }
  // The request is logged before the result is chosen, so a failed delete still leaves a trace.
  // The name goes from the list only on success.
  HRESULT DeleteBLFGroup(const std::string& name) override {
    m_calls.push_back("Delete " + name);
    if (m_hrDelete) return m_hrDelete;
    std::erase(m_names, name);
    return 0;
  }
  // m_names stays as it is even on success, so a new row text seen after a rename was put there by
  // the view.
  HRESULT RenameBLFGroup(const std::string& oldName, const std::string& newName) override {
    m_calls.push_back("Rename " + oldName + " " + newName);
    return m_hrRename;
  }
  int CopyDevices(const std::string& group, int first, int count) override {
    m_calls.push_back("Copy " + group + " " + std::to_string(first) + " " + std::to_string(count));
    return m_nCopied;
  }

  // With nothing hidden, these indexes are also the row numbers the tests use: 0 to 3 are built
  // in, 4 is "*10 Sales", 5 is "^Out" and 6 is "Friends".
  std::vector<std::string> m_names{"*Total Station", "*Total Trunk", "*DTDS",  "*Speed",
                                   "*10 Sales",      "^Out",         "Friends"};
  std::string m_strCurrent = "Friends";
  int m_nStationListResult = 0;
  int m_nGroupCount = 0;
  HRESULT m_hrDelete = 0, m_hrRename = 0;
  int m_nCopied = 2;
  std::vector<std::string> m_calls;
};

// The hide flags as the view's constructor reads them.
struct HideOptions {
  // Registry values outlive the test that wrote them, so both flags are written each time and no
  // screen inherits one from an earlier test.
  explicit HideOptions(DWORD hideTrunk) {
    win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Hide Total Trunk", hideTrunk);
    win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Hide Total Station", 0);
  }
};

struct GroupsScreen {
  explicit GroupsScreen(DWORD hideTrunk = 0) : options(hideTrunk) {
    // Qt needs its application object before a widget is created, so this comes ahead of Create.
    ui_test::GuiApp();
    SetMainFrame(&frame);
    // The answer is read when a box appears, so a test can change it between two commands.
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return answer;
    });
    // The ASSERT macros return from the function and cannot be used in a constructor, so a failure
    // here is recorded and setup goes on.
    EXPECT_TRUE(view.Create());
    view.SetDocument(&document);
    // The first update fills the rows from the document, so the document must be set by then.
    view.OnInitialUpdate();
  }
  ~GroupsScreen() {
    // The handler captures this screen and the main frame is one of its members, so both are
    // unhooked before the members are destroyed.
    ui::SetMessageBoxHandler(nullptr);
    SetMainFrame(nullptr);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < view.GetRowCount(); ++row) rows.push_back(view.GetRowText(row));
    return rows;
  }
  // Counts from the creation of the screen, since the posts are never cleared. An expected 1 at
  // the end of a test therefore also says that its earlier steps posted none.
  int GroupChangedPosts() const {
    return int(std::count_if(frame.m_posted.begin(), frame.m_posted.end(),
                             [](const auto& m) { return m.message == WMUSER_BLF_GROUP_CHANGED; }));
  }
  // Moves only the list's keyboard row; the document's current group stays as it was.
  void Focus(int row) { view.GetList()->setCurrentRow(row); }

  HideOptions options;
  console_test::RecordingFrame frame;
  GroupsDocument document;
  CViewGroups view;
  std::vector<std::string> boxes;
  int answer = IDYES;
};

// Builds what a drag of lamps carries: the count goes in through the item's constructor and the
// first row as its index, so LampDrag(3, 2) ends as "Copy Friends 3 2". The caller owns the
// returned object.
QMimeData* LampDrag(int firstRow, int count) {
  auto* data = new QMimeData;
  CDragItem item(count);
  item.SetIndex(firstRow);
  data->setData(QString::fromStdString(ui::ClipboardFormatMimeType(LampClipboardFormat())),
                item.Serialize());
  return data;
}

TEST(GroupRules, MenuGreyingAndLabelEditingFollowTheGroupKind) {
  struct Case {
    const char* selected;
    int groups;
    CGroupMenuState menu;
    bool labelEdit;
  };
  // The menu flags stand in the order new, delete, rename. Only the number of groups greys "new":
  // it is allowed at 10 and refused at 100, while delete and rename for "Friends" stay the same.
  const Case cases[] = {
      {"", 10, {true, false, false}, false},
      {"*10 Sales", 10, {true, false, false}, false},
      {"*Total Station", 10, {true, false, false}, false},
      // An outgoing group is deleted but never renamed, by the menu or in place.
      {"^Out", 10, {true, true, false}, false},
      {"Friends", 10, {true, true, true}, true},
      {"Friends", 100, {false, true, true}, true},
  };
  for (const Case& c : cases) {
    const CGroupMenuState menu = GroupMenuState(c.selected, c.groups);
    EXPECT_EQ(menu.newGroup, c.menu.newGroup) << c.selected << " " << c.groups;
    EXPECT_EQ(menu.deleteGroup, c.menu.deleteGroup) << c.selected;
    EXPECT_EQ(menu.rename, c.menu.rename) << c.selected;
    EXPECT_EQ(CanEditGroupLabel(c.selected), c.labelEdit) << c.selected;
  }
}

TEST(GroupRules, KeysWhileEditingGoToTheEditorExceptTheInputMethodKeys) {
  // The codes are Windows virtual keys: 0x0D is Return, 0x2E is Delete and 0xE5 is the key an
  // input method is processing. The second argument says whether a label is being edited, and 0xE5
  // is the one key here that is still posted when it is true.
  EXPECT_EQ(GroupKeyAction(0x0D, false), GroupKey::SelectFocused);
  EXPECT_EQ(GroupKeyAction(0x0D, true), GroupKey::Pass);
  EXPECT_EQ(GroupKeyAction(0, false), GroupKey::PostChar);
  EXPECT_EQ(GroupKeyAction(0, true), GroupKey::Pass);
  EXPECT_EQ(GroupKeyAction(0x2E, false), GroupKey::PostVirtualKey);
  EXPECT_EQ(GroupKeyAction(0x2E, true), GroupKey::Pass);
  EXPECT_EQ(GroupKeyAction(0xE5, true), GroupKey::PostVirtualKey);
  EXPECT_EQ(GroupKeyAction(0x41, false), GroupKey::Pass);
}

TEST(GroupsView, AHiddenTotalShiftsNewGroupsOneRowUp) {
  // Hiding "*Total Trunk", index 1 in the document, puts every later group one row above its
  // index, so "Friends" has index 6 but row 5.
  GroupsScreen screen(1);
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"*Total Station", "*DTDS", "*Speed",
                                                     "*10 Sales", "^Out", "Friends"}));
  EXPECT_EQ(screen.view.GetSelectedRow(), 5);
  // The document inserted "Family" at its index 6, before "Friends".
  screen.document.m_names.insert(screen.document.m_names.begin() + 6, "Family");
  // The message carries the document's index, and the view has to turn 6 into row 5.
  screen.view.SendMessage(WMUSER_GROUP_NEW, 0, 6);
  EXPECT_EQ(screen.view.GetRowText(5), "Family");
  // Row 5 was selected before as well, but it now holds "Family" and "Friends" has moved to row 6.
  // The single post below shows that the current group really changed.
  EXPECT_EQ(screen.view.GetSelectedRow(), 5);
  EXPECT_EQ(screen.GroupChangedPosts(), 1);
  // A built-in group's index is refused.
  screen.view.SendMessage(WMUSER_GROUP_NEW, 0, 2);
  EXPECT_EQ(screen.view.GetRowCount(), 7);
}

TEST(GroupsView, ReturnWhileEditingEndsTheEditInsteadOfSelecting) {
  GroupsScreen screen;
  // The focused row and the edited row differ on purpose, so the end of the test can tell which
  // one Return acts on.
  screen.Focus(4);  // "*10 Sales"
  ASSERT_TRUE(screen.view.OnBeginLabelEdit(6));
  // False leaves the key to the editor, and the current group does not move.
  EXPECT_FALSE(screen.view.PreTranslateKey(0x0D, "\r"));
  EXPECT_EQ(screen.document.m_strCurrent, "Friends");
  const std::string same = "Friends";
  // Ending the edit, even with the text unchanged, makes Return select again. It takes focused row
  // 4, not row 6 that was edited.
  screen.view.OnEndLabelEdit(&same);
  EXPECT_TRUE(screen.view.PreTranslateKey(0x0D, "\r"));
  EXPECT_EQ(screen.document.m_strCurrent, "*10 Sales");
  EXPECT_EQ(screen.GroupChangedPosts(), 1);
}

TEST(GroupsView, RenamingChecksKindCaseAndTheDocumentsResult) {
  GroupsScreen screen;
  EXPECT_FALSE(screen.view.OnBeginLabelEdit(5)) << "^Out";
  EXPECT_FALSE(screen.view.OnBeginLabelEdit(0)) << "*Total Station";

  ASSERT_TRUE(screen.view.OnBeginLabelEdit(6));
  // A name that differs only in case is refused before the document is asked. It is also refused
  // silently, as the box list further down holds nothing but the later failure.
  const std::string otherCase = "FRIENDS";
  EXPECT_FALSE(screen.view.OnEndLabelEdit(&otherCase));
  EXPECT_TRUE(screen.document.m_calls.empty());
  EXPECT_EQ(screen.view.GetRowText(6), "Friends");

  // Here the document is asked and fails, so the operator gets a message and the row keeps its old
  // name.
  screen.document.m_hrRename = E_FAIL;
  ASSERT_TRUE(screen.view.OnBeginLabelEdit(6));
  const std::string pals = "Pals";
  EXPECT_FALSE(screen.view.OnEndLabelEdit(&pals));
  EXPECT_EQ(screen.view.GetRowText(6), "Friends");
  EXPECT_EQ(screen.boxes,
            (std::vector<std::string>{"Some errors occur while renaming the selected BLF group."}));

  // The same new name goes through once the document accepts it, so the earlier failure left
  // nothing behind that blocks a retry.
  screen.document.m_hrRename = 0;
  ASSERT_TRUE(screen.view.OnBeginLabelEdit(6));
  EXPECT_TRUE(screen.view.OnEndLabelEdit(&pals));
  EXPECT_EQ(screen.view.GetRowText(6), "Pals");
  EXPECT_FALSE(screen.view.IsEditing());
}

TEST(GroupsView, RefusedDropsCopyNothingAndAFailedCopyIsNotAccepted) {
  GroupsScreen screen;
  screen.document.m_strCurrent = "*Total Station";
  std::unique_ptr<QMimeData> lamps(LampDrag(3, 2));
  // Rows -1 and 7 lie just outside the seven rows, 0 is a built-in group and here also the source,
  // 4 is a starred group and 5 an outgoing one.
  for (int row : {-1, 7, 0, 4, 5}) EXPECT_FALSE(screen.view.OnDrop(row, lamps.get())) << row;
  screen.document.m_strCurrent = "Friends";
  // Row 6 accepts lamps from another group, as shown below, so this refusal comes only from source
  // and target being the same.
  EXPECT_FALSE(screen.view.OnDrop(6, lamps.get())) << "the source group";
  EXPECT_TRUE(screen.document.m_calls.empty());

  screen.document.m_strCurrent = "*Total Station";
  // The document is asked but copies nothing. The view must then report the drop as not accepted
  // and leave the current group alone.
  screen.document.m_nCopied = 0;
  EXPECT_FALSE(screen.view.OnDrop(6, lamps.get()));
  EXPECT_EQ(screen.document.m_strCurrent, "*Total Station");
  screen.document.m_nCopied = 2;
  EXPECT_TRUE(screen.view.OnDrop(6, lamps.get()));
  // The entries are equal because the failed drop reached the document too. None of the refused
  // drops above added one.
  EXPECT_EQ(screen.document.m_calls,
            (std::vector<std::string>{"Copy Friends 3 2", "Copy Friends 3 2"}));
  // A successful drop makes the target the current group and posts the change once.
  EXPECT_EQ(screen.document.m_strCurrent, "Friends");
  EXPECT_EQ(screen.GroupChangedPosts(), 1);
}

TEST(GroupsView, DeleteAsksThenMakesTheFirstRowCurrentOrKeepsTheRowOnFailure) {
  GroupsScreen screen;
  screen.Focus(6);
  screen.document.m_hrDelete = E_FAIL;
  screen.view.SendMessage(WM_COMMAND, ID_GROUP_DELETE, 0);
  EXPECT_EQ(screen.view.GetRowCount(), 7);
  // With the answer at yes, a failing delete shows two boxes, the question and then the error. The
  // size is asserted first because the next lines index into the list.
  ASSERT_EQ(screen.boxes.size(), 2u);
  EXPECT_EQ(screen.boxes[0], "Are you sure you want to delete the BLF group \"Friends\"?");
  EXPECT_EQ(screen.boxes[1], "Failed to drop the \"Friends\" BLF group table from the database.");

  screen.document.m_hrDelete = 0;
  // Declining must keep the row even though the document would now delete the group.
  screen.answer = IDNO;
  screen.view.SendMessage(WM_COMMAND, ID_GROUP_DELETE, 0);
  EXPECT_EQ(screen.view.GetRowCount(), 7);
  screen.answer = IDYES;
  screen.view.SendMessage(WM_COMMAND, ID_GROUP_DELETE, 0);
  EXPECT_EQ(screen.view.GetRowCount(), 6);
  EXPECT_EQ(screen.document.m_strCurrent, "*Total Station");
  EXPECT_EQ(screen.view.GetSelectedRow(), 0);
  // Only the delete that went through posts a change; the failed and the declined one post
  // nothing.
  EXPECT_EQ(screen.GroupChangedPosts(), 1);
}

TEST(GroupsView, ARebuildWithoutTheCurrentGroupMakesTheFirstRowCurrent) {
  GroupsScreen screen;
  // No entry of m_names has this name, so the rebuild cannot find a row to select again and falls
  // back to row 0.
  screen.document.m_strCurrent = "Gone";
  screen.view.LoadGroupList();
  EXPECT_EQ(screen.document.m_strCurrent, "*Total Station");
  EXPECT_EQ(screen.view.GetSelectedRow(), 0);
  EXPECT_EQ(screen.GroupChangedPosts(), 1);
}

TEST(GroupsView, HidingATotalGroupClearsItFromTheDocumentAndTheRows) {
  GroupsScreen screen;
  // This is written after the screen is built, because its constructor resets the flag to 0. The
  // view picks up the new value through the option message.
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Hide Total Station", 1);
  screen.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_EQ(screen.document.m_calls, (std::vector<std::string>{"Delete *Total Station"}));
  EXPECT_EQ(screen.view.GetRowText(0), "*Total Trunk");
  // The lower-case spelling still finds the hidden group, so the check ignores case.
  EXPECT_TRUE(screen.view.Rows().IsHidden("*total station"));
}

}  // namespace

namespace {

// At its narrowest, and short enough for a scroll bar, the pane shows the longest system group
// whole; at the old fixed 100 pixels the scroll bar cut it.
TEST(GroupsView, TheNarrowestPaneShowsTotalStationWholeBesideAScrollBar) {
  GroupsScreen screen;
  QListWidget* list = screen.view.GetList();
  ASSERT_EQ(screen.view.GetRowText(0), "*Total Station");
  const int needed = list->fontMetrics().horizontalAdvance(QStringLiteral("*Total Station"));
  EXPECT_GE(screen.view.MinimumWidth(), 100);
  // The seven rows fit in a height of 300 without a scroll bar but not in 60, so the width is
  // tried both with and without the bar taking its share.
  for (int height : {300, 60}) {
    SCOPED_TRACE(height);
    screen.view.GetWidget()->resize(screen.view.MinimumWidth(), height);
    screen.view.GetWidget()->show();
    // Qt settles the layout while handling events. Before that, the scroll bar and the viewport
    // width could still be those of the old size.
    QApplication::processEvents();
    EXPECT_EQ(list->verticalScrollBar()->isVisible(), height == 60);
    const QRect item = list->visualItemRect(list->item(0));
    EXPECT_LE(item.right(), list->viewport()->width());
    // The item's focus margins, as the list's delegate draws them.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    // The text has the visible part of the item less a margin on both sides. Taking the smaller
    // width keeps an item wider than the viewport from passing on pixels that are cut off.
    EXPECT_GE(std::min(item.width(), list->viewport()->width()) - 2 * margin, needed);
  }
}

}  // namespace

namespace {

// Lamps dragged over the groups frame the row whose group would take them, and only that; the
// frame follows the drag and goes when it leaves or drops.
TEST(GroupsView, DraggedLampsFrameOnlyAGroupThatTakesThemUntilTheDragLeavesOrDrops) {
  GroupsScreen screen;
  screen.document.m_strCurrent = "*Total Station";
  screen.view.GetWidget()->resize(200, 300);
  // The expected frame is taken from the list's own item rectangles, so the list is shown and laid
  // out before anything is marked.
  screen.view.GetWidget()->show();
  QApplication::processEvents();
  QListWidget* list = screen.view.GetList();
  screen.view.MarkDrop(6);
  ASSERT_NE(screen.view.GetDropMark(), nullptr);
  EXPECT_EQ(screen.view.GetDropMark()->Marked(), list->visualItemRect(list->item(6)));
  // Row 6 is still framed when the loop starts, so the first pass also shows that moving to a
  // refusing row takes the frame away.
  for (int row : {0, 4, 5, -1, 7}) {
    screen.view.MarkDrop(row);
    EXPECT_FALSE(screen.view.GetDropMark()->IsMarked()) << row;
  }
  // The same row is refused once its own group is the source, so the mark depends on the current
  // group as well as on the row.
  screen.document.m_strCurrent = "Friends";
  screen.view.MarkDrop(6);
  EXPECT_FALSE(screen.view.GetDropMark()->IsMarked()) << "the source group";
  screen.document.m_strCurrent = "*Total Station";

  // The mark is set again first, since clearing one that is already gone would prove nothing.
  screen.view.MarkDrop(6);
  screen.view.ClearDropMark();
  EXPECT_FALSE(screen.view.GetDropMark()->IsMarked()) << "left";
  screen.view.MarkDrop(6);
  std::unique_ptr<QMimeData> lamps(LampDrag(3, 2));
  EXPECT_TRUE(screen.view.OnDrop(6, lamps.get()));
  EXPECT_FALSE(screen.view.GetDropMark()->IsMarked()) << "dropped";
  // The one copy comes from the drop; marking rows never reaches the document.
  EXPECT_EQ(screen.document.m_calls, (std::vector<std::string>{"Copy Friends 3 2"}));
}

}  // namespace
