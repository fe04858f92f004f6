// The information board: its pages, the blinking heading, the marquee file and the first update.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "console/helpers.h"
#include "console/messages.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/registry.h"
#include "windows/frame/frame_engine.h"
#include "windows/infoboard/view_infoboard.h"

namespace {

// Binary mode keeps the bytes as written, so the page comparisons are exact down to the newlines.
// A file that could not be opened reads as an empty string and fails a comparison rather than
// throwing.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// With a limit of 3, five additions leave [203] to [205]; the oldest go first and whole. The text
// "a&nbsp;[x" must come out as "a&amp;nbsp;[x", so what a message holds can't pass for the five
// &nbsp; that separate messages.
TEST(Marquee, KeepsTheNewestMessagesWholeAndEscapesTheirText) {
  CMarquee marquee;
  marquee.SetLimit(3);
  for (const char* message :
       {"[201] one", "[202] two", "[203] a&nbsp;[x", "[204] four", "[205] <b>five</b> & more"})
    marquee.Add(message);
  EXPECT_EQ(marquee.Page(""),
            "<HTML>\n<HEAD>\n</HEAD>\n<BODY body background=\"black\" text=\"#99CC66\" "
            "scroll=\"no\"><P><h4><marquee>[203] a&amp;nbsp;[x&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
            "[204] four&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;[205] &lt;b&gt;five&lt;/b&gt; &amp; more"
            "</marquee></h4></P>\n</BODY>\n</HTML>");
  // A limit of 0 acts like 1: the newest message stays. The first pass also shows that lowering
  // the limit drops the three messages already held once the next one is added.
  for (int limit : {0, 1}) {
    marquee.SetLimit(limit);
    marquee.Add("[206] six");
    EXPECT_EQ(marquee.Messages(), std::deque<std::string>{"[206] six"}) << limit;
  }
  // The background lands inside a quoted attribute, so a quote in it has to become &quot; or it
  // would end the attribute early. An empty background gave "black" above.
  EXPECT_NE(marquee.Page("bg\"onload=\"x").find("background=\"bg&quot;onload=&quot;x\""),
            std::string::npos);
}

// Document and engine are one object here, so the pointer handed to SetDocument also leads to the
// start counter. The other overrides do nothing.
class BoardEngine : public CDocument, public IConsoleDocument, public IFrameEngine {
 public:
  CTAPILine* GetTapiLine() override { return nullptr; }
  void ShutDownTelephony() override {}
  bool IsWaitingForReply() const override { return false; }
  LRESULT SendInstantMessage(WORD, const std::string&) override { return 0; }
  void OnTransferTimer() override {}
  void StartCallProcessing() override { ++m_nStarts; }
  int m_nStarts = 0;
};

// The registry values and the main frame are set before the view is created, so it finds them
// however early it looks.
struct BoardScreen {
  BoardScreen(DWORD messagesOn, DWORD count, const std::string& messageFile) {
    win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Info Message", messagesOn);
    win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Info Msg Count", count);
    // The blanks around the path check that the view trims it. An empty messageFile is stored as
    // three blanks and has to count as no file.
    win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_IM_KEY, "Msg File", "  " + messageFile + " ");
    SetMainFrame(&frame);
    board = std::make_unique<CInfoBoardView>();
    EXPECT_TRUE(board->Create());
    board->SetDocument(&engine);
  }
  ~BoardScreen() {
    // The view goes first, while the frame is still registered and the engine it points to still
    // exists.
    board.reset();
    SetMainFrame(nullptr);
  }

  // Declared first because members are built in this order and the application must exist before
  // any widget.
  QApplication& qt = ui_test::GuiApp();
  console_test::RecordingFrame frame;
  BoardEngine engine;
  std::unique_ptr<CInfoBoardView> board;
};

TEST(InfoBoard, TheFirstUpdateShowsTheBlankPageThenStartsCallProcessing) {
  BoardScreen s(1, 3, "");
  s.board->OnInitialUpdate();
  EXPECT_EQ(s.board->GetAddress(), "qrc:/html/315.html");
  EXPECT_EQ(s.engine.m_nStarts, 0) << "after the other panes' first updates";
  // The start waits in the event queue: the counter is 0 until the events are processed, then 1.
  QApplication::processEvents();
  EXPECT_EQ(s.engine.m_nStarts, 1);
  ASSERT_EQ(s.frame.m_posted.size(), 2u);
  EXPECT_EQ(s.frame.m_posted[0].message, WMUSER_RESTORE_FRAME);
  EXPECT_EQ(s.frame.m_posted[1].message, WMUSER_UPDATE_STATUSBAR);
  EXPECT_EQ(s.frame.m_posted[1].wParam, 59147u);
  EXPECT_EQ(s.frame.m_posted[1].lParam, 1);
}

TEST(InfoBoard, EveryPageIsCompiledInAndOnlyItsHeadingBlinks) {
  BoardScreen s(1, 3, "");
  for (UINT page :
       {311, 312, 313, 315, 316, 317, 318, 319, 320, 321, 322, 323, 334, 335, 336, 365, 497}) {
    // Dropping the first three characters turns "qrc:/html/311.html" into ":/html/311.html", the
    // form in which QFile opens a resource.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(InfoPageAddress(page)).mid(3))) << page;
    s.board->SendMessage(WMUSER_INFO_PAGE, page, 0);
    const bool blinks = page != 315 && page != 322 && page != 365;
    EXPECT_EQ(s.board->BlinkingFragments() > 0, blinks) << page;
  }
  EXPECT_FALSE(QImage(":/GIF/ImgDark.gif").isNull());
  s.board->SendMessage(WMUSER_INFO_PAGE, 317, 0);
  EXPECT_NE(s.board->GetBrowser()->toPlainText().indexOf("There is a new incoming call."), -1);
  // The heading's text is drawn, then not, on each tick of the blink timer.
  const auto headingAlpha = [&] {
    // Returns the alpha of the first fragment inside the "blink" anchor. With no such fragment it
    // gives -1, which can't be mistaken for drawn (255) or hidden (0).
    const QTextDocument* document = s.board->GetBrowser()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().anchorNames().contains("blink"))
          return it.fragment().charFormat().foreground().color().alpha();
    return -1;
  };
  EXPECT_EQ(headingAlpha(), 255);
  // The tick is sent by hand, so the test does not depend on the clock.
  s.board->SendMessage(WM_TIMER, IDT_INFO_BLINK, 0);
  EXPECT_EQ(headingAlpha(), 0);
  s.board->SendMessage(WM_TIMER, IDT_INFO_BLINK, 0);
  EXPECT_EQ(headingAlpha(), 255);
}

TEST(InfoBoard, MessagesGoToTheMarqueeFileEscapedAndComeBackAfterAClear) {
  const auto file = testing_support::TempRoot() / "marquee.htm";
  BoardScreen s(1, 2, file.string());
  s.board->OnInitialUpdate();
  s.board->OnMessageReceived("[201] a < b & c");
  EXPECT_EQ(FileText(file),
            "<HTML>\n<HEAD>\n</HEAD>\n<BODY body background=\"black\" text=\"#99CC66\" "
            "scroll=\"no\"><P><h4><marquee>[201] a &lt; b &amp; c</marquee></h4></P>\n</BODY>\n"
            "</HTML>");
  EXPECT_EQ(s.board->GetAddress(),
            QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString());
  // Delete on the board clears it and does not reach the frame.
  EXPECT_TRUE(s.board->PreTranslateKey(0x2E, ""));
  EXPECT_EQ(s.board->GetAddress(), "qrc:/html/315.html");
  EXPECT_TRUE(std::none_of(s.frame.m_posted.begin(), s.frame.m_posted.end(),
                           [](const auto& m) { return m.message == WMUSER_VIRTUAL_KEY; }));
  // Clearing changes the page shown but not the messages held: [201] is written again together
  // with [202], as the limit of 2 allows.
  s.board->OnMessageReceived("[202] two");
  EXPECT_NE(FileText(file).find("[201] a &lt; b &amp; c&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;[202] two"),
            std::string::npos);
}

TEST(InfoBoard, WithMessagesOffOrNoFileTheBoardStaysAsItIs) {
  const auto file = testing_support::TempRoot() / "off.htm";
  {
    // The inner block ends this screen before the next one writes the same registry values and
    // registers its own frame. With messages off, the text is neither written nor held.
    BoardScreen s(0, 3, file.string());
    s.board->OnInitialUpdate();
    s.board->OnMessageReceived("[201] hello");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(s.board->GetMarquee().Messages().empty());
  }
  BoardScreen s(1, 3, "");
  s.board->OnInitialUpdate();
  s.board->OnMessageReceived("[201] kept");
  EXPECT_EQ(s.board->GetAddress(), "qrc:/html/315.html");
  // Without a file the message is still held, though the board goes on showing the blank page.
  EXPECT_EQ(s.board->GetMarquee().Messages().size(), 1u);
}

}  // namespace
