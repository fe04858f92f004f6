/*
 * Checks the process-wide lookups behind the user interface: clipboard format names to ids,
 * message box requests to answers, and string ids to text in the current language. Message boxes
 * and strings are steered by global settings, a handler and a language, which a test puts back at
 * its end so that the next one starts from the same state.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "testing/gui_app.h"
#include "ui/clipboard.h"
#include "ui/message_box.h"
#include "ui/strings.h"

namespace {

TEST(ClipboardFormats, OneIdPerNameFromTheRegisteredRange) {
  const UINT call = RegisterClipboardFormat("CF_KTR_CALL");
  const UINT lamp = RegisterClipboardFormat("CF_KTR_LAMP");
  EXPECT_GE(call, 0xC000u);
  EXPECT_LE(call, 0xFFFFu);
  EXPECT_NE(call, lamp);
  // Names match without regard to case, and the spelling registered first is the one returned for
  // the id.
  EXPECT_EQ(RegisterClipboardFormat("cf_ktr_call"), call);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(GetClipboardFormatName(call), "CF_KTR_CALL");
  EXPECT_EQ(GetClipboardFormatName(0x1234), "");
  EXPECT_NE(ui::ClipboardFormatMimeType(call), ui::ClipboardFormatMimeType(lamp));
}

TEST(ClipboardFormats, ThreadsRegisteringTheSameNameGetTheSameId) {
  // Sized before the threads start, so each writes its own element and the vector neither grows
  // nor needs a lock.
  std::vector<UINT> ids(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&ids, i] { ids[i] = RegisterClipboardFormat("CF_SHARED_NAME"); });
  }
  for (std::thread& t : threads) t.join();
  // A set drops duplicates, so a size of 1 means all eight threads got the same id.
  EXPECT_EQ(std::set<UINT>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_NE(ids[0], 0u);
}

TEST(MessageBoxes, AnsweredByTheTestHandlerAndNotShownWithoutOwner) {
  ui_test::GuiApp();
  std::vector<ui::MessageBoxRequest> asked;
  ui::SetMessageBoxHandler([&](const ui::MessageBoxRequest& request) {
    asked.push_back(request);
    return IDYES;
  });
  // Without an owner the result is 0 and the handler is not even asked; its IDYES would show up
  // here otherwise.
  EXPECT_EQ(MessageBoxFromIds(nullptr, 1, MB_YESNO), 0);
  EXPECT_TRUE(asked.empty());

  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(nullptr, "owner"));
  EXPECT_EQ(MessageBox(owner.GetSafeHwnd(), "text", "caption", MB_YESNO | MB_ICONHAND), IDYES);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].owner, owner.GetSafeHwnd());
  EXPECT_EQ(asked[0].text, "text");
  EXPECT_EQ(asked[0].caption, "caption");
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONHAND);
  ui::SetMessageBoxHandler(nullptr);
}

TEST(StringTables, UnknownIdsAndLanguagesAreReportedAsMissing) {
  // Starts out filled, to show that a failed load clears the text instead of leaving the old
  // value.
  std::string text = "stale";
  EXPECT_FALSE(ui::LoadString(0xFFFF, &text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ui::SetStringLanguage("xx-none"));
}

TEST(StringTables, AnIdTheLanguageLacksIsShownInEnglish) {
  const std::string before = ui::StringLanguage();
  ASSERT_TRUE(ui::SetStringLanguage("ko"));
  std::string text;
  EXPECT_TRUE(ui::LoadString(10001, &text));
  EXPECT_EQ(text, "수신 호");
  EXPECT_TRUE(ui::LoadString(10016, &text)) << "only the English table has it";
  EXPECT_EQ(text, "State");
  EXPECT_FALSE(ui::LoadString(10002, &text)) << "neither table has it";
  // The strings are joined without separators, and the English State fills the gap in the Korean
  // table.
  EXPECT_EQ(ui::StringTableText(), "수신 호보류 호State") << "what the font must draw";

  ASSERT_TRUE(ui::SetStringLanguage("en"));
  EXPECT_EQ(ui::LoadString(10001), "Incoming Calls");
  EXPECT_EQ(ui::StringTableText(), "Incoming CallsHeld CallsState");
  ASSERT_TRUE(ui::SetStringLanguage(before));
}

}  // namespace
