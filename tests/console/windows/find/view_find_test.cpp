/*
 * Puts a find bar view between a document and a frame that only record what they are given, then
 * types into its field as an operator would. Typing shows up as sort calls on the document and
 * filter messages posted to the frame, while a search reaches the document through Find. The tests
 * compare those recorded lists with the radio choice and the text the view reports. The last test
 * needs no window: it runs the key filter as a plain function over a table.
 */
#include "windows/find/view_find.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "console/messages.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"

namespace {

using console_test::Message;

class FindDocument : public CDocument, public IFindBarDocument {
 public:
  // Text and field id are joined into one string so that a single comparison covers both: a search
  // for bob under id 1021 is kept as "bob@1021".
  void FindInBLFView(const std::string& text, UINT fieldId) override {
    m_finds.push_back(text + "@" + std::to_string(fieldId));
  }
  LONG SetSortingCriterion(DWORD criterion) override {
    m_sorts.push_back(criterion);
    return 0;
  }
  std::vector<std::string> m_finds;
  std::vector<DWORD> m_sorts;
};

// The find bar with a frame that keeps what the bar posts to it.
class FindBarTest : public ::testing::Test {
 protected:
  // The order matters: Qt needs its application object before a widget is made, and the frame and
  // the document are in place before OnInitialUpdate runs.
  void SetUp() override {
    ui_test::GuiApp();
    SetMainFrame(&m_frame);
    ASSERT_TRUE(m_view.Create());
    m_view.SetDocument(&m_document);
    m_view.OnInitialUpdate();
    m_view.GetWidget()->resize(640, 55);
    m_view.GetWidget()->show();
  }
  // Runs before the fixture's members are destroyed, so no pointer to m_frame is left behind for
  // the next test.
  void TearDown() override { SetMainFrame(nullptr); }

  QLineEdit& Edit() { return *m_view.GetEdit(); }
  // The lamp filters the bar asked for, in order.
  std::vector<Message> Filters() const {
    std::vector<Message> filters;
    for (const Message& message : m_frame.m_posted)
      if (message.message == WMUSER_BLF_FILTER) filters.push_back(message);
    return filters;
  }
  // In the expected message wParam is 1 for a filter by name and 0 for one by number, and lParam
  // is the length of the text.
  static Message Filter(WPARAM byName, LPARAM length) {
    return {WMUSER_BLF_FILTER, byName, length};
  }
  // The condition counts its own calls and turns true on the fourth, which gives posted messages
  // several rounds to run.
  void Settle() {
    int ticks = 0;
    ui_test::PumpUntil([&] { return ++ticks > 3; }, 200);
  }

  // Members are destroyed in reverse order, so the view goes before the document and the frame it
  // was connected to.
  console_test::RecordingFrame m_frame;
  FindDocument m_document;
  CViewFind m_view;
};

TEST_F(FindBarTest, TheFirstCharacterChoosesNumbersOrNamesAndTheFilterFollowsTheLength) {
  EXPECT_EQ(m_view.GetRadio(), IDC_RADIO_NAME);
  Edit().insert("2");
  EXPECT_EQ(m_view.GetRadio(), IDC_RADIO_TELNO);
  // The braces make a list of one element with value 0, so exactly one sort has been asked for by
  // now.
  EXPECT_EQ(m_document.m_sorts, std::vector<DWORD>{0}) << "lamps sorted by number";
  Edit().insert("a");
  EXPECT_EQ(m_view.GetRadio(), IDC_RADIO_TELNO) << "only the first character counts";
  Edit().backspace();
  Edit().backspace();
  EXPECT_EQ(m_view.GetRadio(), IDC_RADIO_TELNO) << "emptied: the choice stays";
  // Four edits give four messages: "2" has length 1, "2a" 2, then the two backspaces give 1 and 0.
  // All carry 0 in wParam because the choice stays on numbers.
  EXPECT_EQ(Filters(),
            (std::vector<Message>{Filter(0, 1), Filter(0, 2), Filter(0, 1), Filter(0, 0)}));

  // Blanks before a name are not counted, and a name sorts by name.
  Edit().setText("  Kim");
  EXPECT_EQ(m_view.GetRadio(), IDC_RADIO_NAME);
  EXPECT_EQ(m_document.m_sorts.back(), 1u);
  EXPECT_EQ(Filters().back(), Filter(1, 3));
  EXPECT_EQ(m_view.GetFindText(), "Kim");
}

TEST_F(FindBarTest, FindSearchesTrimmedLowerCaseTextAndNothingForBlanks) {
  // Three blanks trim to an empty text, and Find then makes no call on the document at all.
  Edit().setText("   ");
  m_view.Find();
  EXPECT_TRUE(m_document.m_finds.empty());
  Edit().setText(" BoB ");
  m_view.Find();
  EXPECT_EQ(m_document.m_finds, std::vector<std::string>{"bob@1021"});
}

TEST_F(FindBarTest, WithNoteChosenTypingFiltersNothingAndFindSearchesNotes) {
  // The button is found by its position among the bar's child buttons, so a new button ahead of it
  // would shift the index. The assertion on the next line stops the test if that happens.
  m_view.GetWidget()->findChildren<QAbstractButton*>().at(2)->click();
  ASSERT_EQ(m_view.GetRadio(), IDC_RADIO_NOTE);
  Edit().setText("vip");
  EXPECT_TRUE(Filters().empty());
  EXPECT_TRUE(m_document.m_sorts.empty());
  m_view.Find();
  // The field id follows the radio choice: 1022 with notes chosen, 1021 in the searches by name.
  EXPECT_EQ(m_document.m_finds, std::vector<std::string>{"vip@1022"});
}

TEST_F(FindBarTest, TheFieldTakesFiftyOneCharacters) {
  // One insert of 60 characters is cut to what fits, not refused as a whole.
  Edit().insert(QString(60, QLatin1Char('x')));
  EXPECT_EQ(Edit().text().size(), FIND_TEXT_MAX);
  Edit().insert("y");
  EXPECT_EQ(Edit().text(), QString(FIND_TEXT_MAX, QLatin1Char('x'))) << "a 52nd is refused";
}

TEST_F(FindBarTest, ACharacterFromAnotherPaneSearchesTheOldTextThenJoinsIt) {
  Edit().setText("bob");
  // Drops the filter message that setText caused, so the check at the end sees only the one from
  // the joined character.
  m_frame.m_posted.clear();
  // SendMessage returns once the bar has handled the message. The search with the old text is done
  // by then, but the character joins the field only when the event loop runs.
  m_view.SendMessage(WMUSER_CHAR, 'x', 1);
  EXPECT_EQ(m_document.m_finds, std::vector<std::string>{"bob@1021"}) << "Find ran once, with bob";
  EXPECT_EQ(Edit().text(), "bob");
  Settle();
  EXPECT_EQ(Edit().text(), "bobx");
  EXPECT_EQ(Filters(), std::vector<Message>{Filter(1, 4)});
  EXPECT_EQ(m_document.m_finds.size(), 1u);
}

TEST_F(FindBarTest, F5ChoosesNameEmptiesTheFieldAndEndsTheFilter) {
  Edit().setText("2001");
  ASSERT_EQ(m_view.GetRadio(), IDC_RADIO_TELNO);
  m_frame.m_posted.clear();
  m_view.SendMessage(WMUSER_F5, 0, 0);
  EXPECT_EQ(m_view.GetRadio(), IDC_RADIO_NAME);
  EXPECT_TRUE(Edit().text().isEmpty());
  EXPECT_TRUE(m_view.GetFindText().empty());
  // The ending filter carries 0 in wParam although the choice is Name by now, so an empty text
  // does not follow the radio.
  EXPECT_EQ(Filters(), std::vector<Message>{Filter(0, 0)});
}

TEST_F(FindBarTest, TheFocusFrameAndTheTextTheActiveViewTakes) {
  m_view.SendMessage(WMUSER_SET_FOCUS, 0, 0);
  EXPECT_TRUE(m_view.HasFocusFrame());
  m_view.SendMessage(WMUSER_KILL_FOCUS, 0, 0);
  EXPECT_FALSE(m_view.HasFocusFrame());

  Edit().setText("Lee");
  EXPECT_EQ(m_view.GetFindText(), "Lee");
  m_view.ClearFindText();
  EXPECT_TRUE(m_view.GetFindText().empty());
  EXPECT_TRUE(Edit().text().isEmpty());
}

TEST(FindBarKeys, TheFieldKeepsWhatIsTypedButAnswerAndHold) {
  using F = FindFocus;
  using K = FindKeyAction;
  struct Row {
    PaneKey key;
    FindFocus focus;
    FindKeyAction action;
  };
  // The same key can differ by focus. '-' stays in the field as text but goes to the frame from
  // elsewhere, and Delete does likewise, while '+' and '/' leave even the field. Return searches
  // from the field or a button, and belongs to the frame otherwise.
  const Row rows[] = {
      {{true, 'a'}, F::Field, K::Pass},           {{true, '5'}, F::Field, K::Pass},
      {{true, '-'}, F::Field, K::Pass},           {{true, '+'}, F::Field, K::ToFrame},
      {{true, '/'}, F::Field, K::ToFrame},        {{true, '5'}, F::Other, K::ToFrame},
      {{true, '#'}, F::Button, K::ToFrame},       {{true, VK_BACK}, F::Other, K::ToFrame},
      {{true, '-'}, F::Other, K::ToFrame},        {{true, 'a'}, F::Other, K::Pass},
      {{false, VK_RETURN}, F::Field, K::Find},    {{false, VK_RETURN}, F::Button, K::Find},
      {{false, VK_RETURN}, F::Other, K::ToFrame}, {{false, VK_DELETE}, F::Field, K::Pass},
      {{false, VK_DELETE}, F::Other, K::ToFrame}, {{false, VK_INSERT}, F::Field, K::ToFrame},
      {{false, VK_HANGUL}, F::Field, K::Pass},    {{false, VK_PROCESSKEY}, F::Other, K::Pass},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FilterFindKey(row.key, row.focus), row.action)
        << row.key.code << (row.key.isChar ? " char" : " key") << " focus "
        << static_cast<int>(row.focus);
  }
}

}  // namespace
