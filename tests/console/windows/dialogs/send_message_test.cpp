/*
 * Tests the instant message window from its text rules up to messages leaving through a running
 * console. The model splits the To field into stations, marks own lines by an extension in
 * brackets and limits the history; the list box wraps and measures those lines. The dialog joins
 * them: sending passes the text to the engine for each station and adds one own line, and incoming
 * lines go to the open window. CWidgetUi reports false for an incoming line when no window is
 * open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>

#include "testing/dialog_answers.h"
#include "testing/frame_fixture.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/dlg_send_message.h"
#include "windows/dialogs/message_list_box.h"

namespace {

using dialog_test::PressKey;
using dialog_test::Type;
using ui_test::PumpUntil;

// Each part between semicolons is read up to its first character that is not a digit, so "12*3"
// gives 12. A part without leading digits, or above 65535 like 70000, is dropped. A field with
// nothing between the semicolons gives the single station 0, but "*;#" has parts and gives no
// station at all.
TEST(SendMessageModel, RecipientsFromTheToField) {
  using Stations = std::vector<WORD>;
  const struct {
    const char* to;
    Stations stations;
  } cases[] = {
      {";;201;;202;", {201, 202}}, {"", {0}},   {";;;", {0}},         {"201", {201}},
      {"12*3;#4", {12}},           {"*;#", {}}, {"70000;203", {203}}, {"65535", {65535}},
  };
  for (const auto& c : cases) EXPECT_EQ(CSendMessageModel::Recipients(c.to), c.stations) << c.to;
}

TEST(SendMessageModel, OwnLinesAndTheHistoryLimit) {
  CSendMessageModel model("20a");
  EXPECT_EQ(model.OwnLine("hi"), "[20a] hi");
  EXPECT_TRUE(model.IsOwnLine("[20A] hi"));
  // The closing bracket belongs to the comparison; without it, extension 20a would claim the lines
  // of 20a1.
  EXPECT_FALSE(model.IsOwnLine("[20a1] hi"));
  EXPECT_FALSE(model.IsOwnLine("[305] hi"));
  EXPECT_FALSE(model.IsOwnLine("[20a"));

  for (int i = 0; i < 3; ++i) model.AddReceivedLine("in");
  // Together with the three received lines this fills the history exactly to its limit, so the
  // next send is the first to drop a line and return true.
  for (std::size_t i = 0; i < IM_HISTORY_LIMIT - 3; ++i) EXPECT_FALSE(model.AddSentLine("out"));
  EXPECT_TRUE(model.AddSentLine("last"));
  EXPECT_EQ(model.History().size(), IM_HISTORY_LIMIT);
  model.AddReceivedLine("in again");
  EXPECT_EQ(model.History().size(), IM_HISTORY_LIMIT + 1) << "only a send trims";
}

TEST(MessageListBox, WrapsToTheWidthAndAtNinetyNineCharacters) {
  // Gives each character a width of 10, so a width of 35 holds three of them and the result does
  // not depend on a font.
  const auto tenEach = [](const std::u16string& text) {
    return static_cast<int>(text.size()) * 10;
  };
  EXPECT_EQ(WrapHistoryLine(u"abcdefgh", 35, tenEach),
            (std::vector<std::u16string>{u"abc", u"def", u"gh"}));
  const std::vector<std::u16string> long_ =
      WrapHistoryLine(std::u16string(150, u'x'), 100000, tenEach);
  ASSERT_EQ(long_.size(), 2u);
  // The width is no limit here, so the character count breaks the line: the first piece ends at
  // 98, and 52 are left.
  EXPECT_EQ(long_[0].size(), 98u);
  EXPECT_EQ(long_[1].size(), 52u);
  // The text width is divided by the list width and rounded up: 250 over 100 needs 3 lines, an
  // exact 200 needs 2. A width of 0 counts as one line instead of dividing by zero.
  const struct {
    int text, width, lines;
  } heights[] = {{50, 100, 1}, {100, 100, 1}, {200, 100, 2}, {250, 100, 3}, {500, 0, 1}};
  for (const auto& h : heights) EXPECT_EQ(HistoryItemLines(h.text, h.width), h.lines) << h.text;
}

QWidget* SendMessageWindow() {
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->objectName() == QStringLiteral("IDD_193")) return widget;
  return nullptr;
}

TEST(SendMessageDialog, SendsToEachRecipientThroughTheFrameAndShowsWhatComesIn) {
  frame_test::RunningConsole console;
  ASSERT_TRUE(console.Start());
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "2001"));
  CWidgetUi widgets;
  EXPECT_FALSE(widgets.AddReceivedMessage("[305] nobody listens"));
  ASSERT_TRUE(widgets.ShowSendMessage());
  QWidget* window = SendMessageWindow();
  ASSERT_NE(window, nullptr);
  auto* history = window->findChild<CMessageListBox*>(QString::number(IDC_IM_HISTORY));
  QWidget* to = window->findChild<QWidget*>(QString::number(IDC_IM_TO));
  QWidget* text = window->findChild<QWidget*>(QString::number(IDC_IM_TEXT));

  // The letters are dropped by the field while typing, which leaves the stations 201 and 202. Left
  // in the text, "20x1" would have been read as 20.
  Type(to, ";20x1;;2b02;");
  Type(text, "Lunch?");
  PressKey(text, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return console.engine.m_sent.size() == 2; }));
  EXPECT_EQ(console.engine.m_sent, (std::vector<std::string>{"201:Lunch?", "202:Lunch?"}));
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(text)->toPlainText(), "") << "emptied for the next one";
  // Two stations received the message, but the history shows it once.
  ASSERT_EQ(history->count(), 1);
  EXPECT_EQ(history->item(0)->text(), "[2001] Lunch?");

  const std::string reply = "[305] " + std::string(300, 'y');
  EXPECT_TRUE(widgets.AddReceivedMessage(reply));
  ASSERT_EQ(history->count(), 2);
  // The newest line becomes the current one, which keeps it in view.
  EXPECT_EQ(history->currentRow(), 1);
  EXPECT_TRUE(history->IsOwnLine(history->item(0)->text().toStdString()));
  EXPECT_FALSE(history->IsOwnLine(reply));
  EXPECT_NE(CMessageListBox::TextColour(true), CMessageListBox::TextColour(false));
  // Qt lays out list items later, so the layout is forced before a height is measured.
  history->doItemsLayout();
  EXPECT_GE(history->visualItemRect(history->item(1)).height(), 2 * history->GetLineHeight())
      << "a line wider than the list is tall enough for its wrapped lines";

  window->close();
  // The window goes away only once the event loop runs; until then it could still be found by
  // name.
  ASSERT_TRUE(PumpUntil([] { return SendMessageWindow() == nullptr; }));
  EXPECT_FALSE(widgets.AddReceivedMessage("[305] gone"));
  ASSERT_TRUE(widgets.ShowSendMessage());
  window = SendMessageWindow();
  ASSERT_NE(window, nullptr);
  // A new window starts with an empty history; nothing is carried over from the closed one.
  EXPECT_EQ(window->findChild<QListWidget*>(QString::number(IDC_IM_HISTORY))->count(), 0);
  window->close();
  ASSERT_TRUE(PumpUntil([] { return SendMessageWindow() == nullptr; }));
}

TEST(SendMessageDialog, AnEmptyToFieldSendsOnceToEveryStationAndTheListKeepsTheLastThousand) {
  frame_test::RunningConsole console;
  ASSERT_TRUE(console.Start());
  CDlgSendMessage dialog(console.Frame()->GetSafeHwnd());
  ASSERT_TRUE(dialog.Create());
  // 196 + 2 * 3 bytes: the cut at the buffer's 200 keeps whole characters.
  dialog.SetItemText(IDC_IM_TEXT, std::string(196, 'k') + "안녕");
  dialog.SendMessage(WM_COMMAND, IDOK);
  // The first Hangul character ends at byte 199 and fits, while the second would end at 202. The 0
  // in front is the station that an empty To field stands for, and it is sent to once.
  EXPECT_EQ(console.engine.m_sent, std::vector<std::string>{"0:" + std::string(196, 'k') + "안"});
  for (std::size_t i = 1; i <= IM_HISTORY_LIMIT; ++i) {
    dialog.SetItemText(IDC_IM_TEXT, std::to_string(i));
    dialog.SendMessage(WM_COMMAND, IDOK);
  }
  auto* history = qobject_cast<QListWidget*>(dialog.GetDlgItem(IDC_IM_HISTORY));
  ASSERT_EQ(history->count(), static_cast<int>(IM_HISTORY_LIMIT));
  // The long message and the numbered ones are one line more than the limit, so the long one has
  // been dropped from both the list and the model. The brackets are empty because no own extension
  // was known.
  EXPECT_EQ(history->item(0)->text(), "[] 1");
  EXPECT_EQ(dialog.Model().History().front(), "[] 1");
  dialog.SendMessage(WM_CLOSE);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

}  // namespace
