/*
 * Drives the models behind the option pages that hold single settings, straight against the
 * registry. The usual path is LoadSettings, an edit of the public values, IsChanged and then
 * SaveSettings, with the boxes recorded and answered by the fixture. Several tests let a save
 * fail, find its key missing or have a question answered with No, and check that the other
 * settings are treated correctly. The expected values depend on the fixture's markers: a 0 read
 * back means that the page really wrote 0.
 */
#include "windows/options/settings_pages.h"

#include "console/option_password.h"
#include "options_fixture.h"

namespace options_test {
namespace {

const std::string kOption = ORLEN_OPTION_KEY;

// The state each round starts from. It stores no passcode, which is why the saves below show the
// invalid passcode box.
void StoreGeneral() {
  win::RegWriteString(HKEY_LOCAL_MACHINE, kOption, "Confira URL", "http://confira.example");
  win::RegWriteString(HKEY_LOCAL_MACHINE, kOption, "Blk Calls To", "2001");
  win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "10.0.0.5");
  win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", 5002);
}

TEST_F(OptionsTest, GeneralPageChangesAndWhatTheyWrite) {
  struct Case {
    const char* name;
    void (*edit)(GENERALVALUES&);
    bool changed, linkChanged;
  };
  // The Confira text is compared without regard to letter case or surrounding blanks, but a
  // leading blank in the blocked target counts as a change. Only the address and the port make the
  // link count as changed.
  const Case cases[] = {
      {"nothing", [](GENERALVALUES&) {}, false, false},
      {"letter case only", [](GENERALVALUES& v) { v.strConfira = "HTTP://CONFIRA.example"; }, false,
       false},
      {"blanks around a text", [](GENERALVALUES& v) { v.strConfira = "  http://confira.example "; },
       false, false},
      {"blocked target with leading blanks", [](GENERALVALUES& v) { v.strBlockedTarget = " 2001"; },
       true, false},
      {"Confira only", [](GENERALVALUES& v) { v.strConfira = "http://other"; }, true, false},
      {"zone and link address",
       [](GENERALVALUES& v) {
         v.strPageZone = "3";
         v.strLinkAddress = "10.0.0.6";
       },
       true, true},
      {"port only", [](GENERALVALUES& v) { v.strLinkPort = "5003"; }, true, true},
  };
  StoreGeneral();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDlgOptionGeneralModel page;
    page.LoadSettings();
    EXPECT_EQ(page.m_values.strLinkPort, "5002");
    c.edit(page.m_values);
    EXPECT_EQ(page.IsChanged() != FALSE, c.changed);
    EXPECT_EQ(page.IsLinkChanged() != 0, c.linkChanged);
    if (!c.changed) continue;
    Boxes answers;
    // No must hold back only the link settings; the remaining values are still written.
    answers.answer = IDNO;
    page.SaveSettings(answers.Fn());
    // No passcode is stored: every save says so; the link is asked about only when it changed.
    std::vector<UINT> expected{IDS_INVALID_PASSCODE};
    if (c.linkChanged) expected.push_back(IDS_LINK_CONFIRM);
    EXPECT_EQ(answers.Ids(), expected);
    // The blocked target is stored exactly as typed, so " 2001" keeps its leading blank.
    EXPECT_EQ(Text(kOption, "Blk Calls To"), page.m_values.strBlockedTarget);
    EXPECT_EQ(Text(KESTREL_KEY, "IP Address"), "10.0.0.5") << "No keeps the link settings";
    // Puts back what this case wrote, since the next one loads the same values and compares its
    // edit with them.
    StoreGeneral();
  }
}

TEST_F(OptionsTest, GeneralPageLinkConfirmedStoresTheLeadingDigitsOfThePort) {
  struct Case {
    const char* port;
    DWORD stored;
  };
  // The port is read up to the first character that is not a digit: "80abc" gives 80, while "abc"
  // and an empty text give 0. Eleven nines do not fit in a DWORD, whose largest value is
  // 4294967295, and give 0 too, not a wrapped number.
  for (const Case& c : {Case{"5010", 5010}, Case{"80abc", 80}, Case{"abc", 0}, Case{"", 0},
                        Case{"99999999999", 0}}) {
    SCOPED_TRACE(c.port);
    StoreGeneral();
    CDlgOptionGeneralModel page;
    page.LoadSettings();
    page.m_values.strLinkPort = c.port;
    page.m_values.strLinkAddress = "192.168.1.9";
    ASSERT_TRUE(page.IsChanged());
    Boxes answers;
    answers.answer = IDYES;
    page.SaveSettings(answers.Fn());
    // In order: the invalid passcode, as none is stored, the question about the link, and the
    // restart notice that follows a Yes.
    ASSERT_EQ(answers.shown.size(), 3u);
    // The question quotes the port as typed, so it shows "80abc" although 80 is what gets stored.
    EXPECT_EQ(answers.shown[1].args, (std::vector<std::string>{"192.168.1.9", c.port}));
    EXPECT_EQ(answers.shown[2].textId, IDS_LINK_RESTART);
    EXPECT_EQ(Text(KESTREL_KEY, "IP Address"), "192.168.1.9");
    EXPECT_EQ(Dword(KESTREL_KEY, "Port No"), c.stored);
  }
}

TEST_F(OptionsTest, GeneralPageWithoutKestrelsKeyOffersNoLinkAndCreatesNothing) {
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, KESTREL_KEY));
  CDlgOptionGeneralModel page;
  page.LoadSettings();
  page.m_values.strLinkAddress = "10.1.1.1";
  // Four digits are accepted, so the passcode box stays away, and an empty list of boxes then
  // proves that the link was not asked about either.
  page.m_values.strPasscode = "4321";
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  EXPECT_TRUE(boxes.shown.empty());
  // The key is KESTREL's own, so the page must not make it, unlike the Option and PBook keys that
  // a save creates when they are missing.
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KESTREL_KEY));
  EXPECT_EQ(ReadStationPassword(), "4321") << "the Option values are written all the same";
}

TEST_F(OptionsTest, GeneralPageStoresOnlyAFourDigitPasscodeInItsProtectedForm) {
  CDlgOptionGeneralModel page;
  page.LoadSettings();
  page.m_values.strPasscode = "4321";
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ReadStationPassword(), "4321");
  // The passcode can be read back through ReadStationPassword, yet there must be nothing under the
  // plain "Stn Password" value.
  std::string clear;
  EXPECT_FALSE(win::RegReadString(HKEY_LOCAL_MACHINE, kOption, "Stn Password", &clear));
  // Too short, too long and empty. Each one counts as a change, but the save refuses it and keeps
  // 4321, so emptying the field does not remove a stored passcode.
  for (const char* wrong : {"12", "12345", ""}) {
    SCOPED_TRACE(wrong);
    CDlgOptionGeneralModel again;
    again.LoadSettings();
    EXPECT_EQ(again.m_values.strPasscode, "4321");
    again.m_values.strPasscode = wrong;
    ASSERT_TRUE(again.IsChanged());
    Boxes answers;
    again.SaveSettings(answers.Fn());
    EXPECT_EQ(answers.Ids(), std::vector<UINT>{IDS_INVALID_PASSCODE});
    EXPECT_EQ(ReadStationPassword(), "4321");
  }
}

TEST_F(OptionsTest, KeyTelephonePageWritesItsSixValues) {
  CDlgOptionKeyTelephoneModel page;
  page.LoadSettings();
  EXPECT_FALSE(page.IsChanged());
  page.m_values[5] = 1;
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  // One edit writes the whole page: the five untouched values must read 0 and not the 0xDEAD of a
  // missing value.
  for (std::size_t i = 0; i < page.m_values.size(); ++i)
    EXPECT_EQ(Dword(kOption, CDlgOptionKeyTelephoneModel::NAMES[i]), i == 5 ? 1u : 0u);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OptionsTest, ColumnsPageWritesOnlyTheViewsThatChanged) {
  struct Case {
    const char* name;
    void (*edit)(COLUMNFLAGS&);
    DWORD active, held, incoming;
  };
  const Case cases[] = {
      {"orbit park", [](COLUMNFLAGS& c) { c.held[5] = 0; }, 0, 1, 0},
      {"incoming DID", [](COLUMNFLAGS& c) { c.incoming[3] = 0; }, 0, 0, 1},
      {"active contact info", [](COLUMNFLAGS& c) { c.active[5] = 0; }, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the three keys gone before each case, a key that exists after the save shows that its
    // view was written. The results are not checked because the keys may not be there yet.
    for (const char* view : {"Active", "Held", "Incoming"})
      win::RegDeleteTree(HKEY_LOCAL_MACHINE, OrlenKey(view));
    CDlgOptionColumnsModel page;
    page.LoadSettings();
    EXPECT_EQ(page.m_values, COLUMNFLAGS{}) << "missing flags count as shown";
    c.edit(page.m_values);
    ASSERT_TRUE(page.IsChanged());
    EXPECT_EQ(page.m_bActiveChanged, c.active);
    EXPECT_EQ(page.m_bHeldChanged, c.held);
    EXPECT_EQ(page.m_bIncomingChanged, c.incoming);
    page.SaveSettings(boxes.Fn());
    EXPECT_EQ(win::RegKeyExists(HKEY_LOCAL_MACHINE, OrlenKey("Active")), c.active != 0);
    EXPECT_EQ(win::RegKeyExists(HKEY_LOCAL_MACHINE, OrlenKey("Held")), c.held != 0);
    EXPECT_EQ(win::RegKeyExists(HKEY_LOCAL_MACHINE, OrlenKey("Incoming")), c.incoming != 0);
  }
  // The last view written: every Active value, 0 only for the box unticked.
  EXPECT_EQ(Dword(OrlenKey("Active"), "Contact Info"), 0u);
  EXPECT_EQ(Dword(OrlenKey("Active"), "State"), 1u);
  // Read back under the other spelling: value names do not regard case.
  win::RegWriteDword(HKEY_LOCAL_MACHINE, OrlenKey("Incoming"), "DID", 0);
  CDlgOptionColumnsModel reread;
  reread.LoadSettings();
  EXPECT_EQ(reread.m_values.incoming[3], 0u);
}

TEST_F(OptionsTest, DisplayPageKeepsAValueNoButtonShowsAndFlagsTheBlfType) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kOption, "BLF Type", 3);
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kOption, "Info Msg Count", 4);
  CDlgOptionDisplayModel page;
  page.LoadSettings();
  EXPECT_EQ(page.m_values.nBlfType, 3u) << "read as \"Blf Type\"";
  EXPECT_FALSE(page.IsChanged());
  // Another setting is changed so that the page is saved while BLF Type still holds 3. The page
  // has to carry the loaded number through, not one worked out from the selected button.
  page.m_values.bHideTotalTrunk = 1;
  ASSERT_TRUE(page.IsChanged());
  EXPECT_EQ(page.IsBlfTypeChanged(), 0u);
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(Dword(kOption, "Hide Total Trunk"), 1u);
  EXPECT_EQ(Dword(kOption, "BLF Type"), 3u);
  EXPECT_EQ(Dword(kOption, "Info Msg Count"), 4u);
  page.m_values.nBlfType = 1;
  // The type is now 1 against the 3 that was loaded, so this flag is set as well as the general
  // one. It is what adds a further post in OptionSetupViews.
  ASSERT_TRUE(page.IsChanged());
  EXPECT_EQ(page.IsBlfTypeChanged(), 1u);
}

TEST_F(OptionsTest, ContactAndCallControlPagesWriteTheirValues) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kOption, "On Answer", 5);
  CDlgOptionCallControlModel answer;
  answer.LoadSettings();
  EXPECT_EQ(answer.m_nOnAnswer, 5u);
  EXPECT_FALSE(answer.IsChanged());
  answer.m_nOnAnswer = 2;
  ASSERT_TRUE(answer.IsChanged());
  answer.SaveSettings(boxes.Fn());
  EXPECT_EQ(Dword(kOption, "On Answer"), 2u);

  CDlgOptionContactInfoModel contact;
  contact.LoadSettings();
  EXPECT_FALSE(contact.IsChanged());
  contact.m_values.bCLI = 1;
  ASSERT_TRUE(contact.IsChanged());
  contact.SaveSettings(boxes.Fn());
  EXPECT_EQ(Dword(OrlenKey("PBook"), "CLI"), 1u);
  EXPECT_EQ(Dword(OrlenKey("PBook"), "Internal"), 0u);
}

TEST_F(OptionsTest, APagesOKMakesItsMissingKeyAndStoresItsValues) {
  // Nothing is loaded in this test: the pages start from their default values, and one edit in
  // each is enough to make it count as changed.
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, kOption));
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, OrlenKey("PBook")));
  CDlgOptionKeyTelephoneModel key;
  key.m_values[0] = 1;
  CDlgOptionDisplayModel display;
  display.m_values.bInfoHelp = 1;
  CDlgOptionContactInfoModel contact;
  contact.m_values.bCLI = 1;
  CDlgOptionCallControlModel answer;
  answer.m_nOnAnswer = 1;
  CDlgOptionAdvancedModel advanced;
  // SaveSettings stores the limit as it stands, even with no password; taking it back is the
  // separate job of DropLimitWithoutPassword, which is not called here.
  advanced.m_bLimit = 1;
  // Four of these pages share the Option key, so the first save makes it and the later ones find
  // it there. The contact page has to make PBook for itself.
  for (COptionPage* page :
       std::initializer_list<COptionPage*>{&key, &display, &contact, &answer, &advanced}) {
    ASSERT_TRUE(page->IsChanged());
    page->SaveSettings(boxes.Fn());
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Dword(kOption, "CLI Info"), 1u);
  EXPECT_EQ(Dword(kOption, "Info Help"), 1u);
  EXPECT_EQ(Dword(kOption, "On Answer"), 1u);
  EXPECT_EQ(Dword(kOption, "Option Limit"), 1u);
  EXPECT_EQ(Dword(OrlenKey("PBook"), "CLI"), 1u);
}

TEST_F(OptionsTest, AFailedWriteNamesEverySettingNotStored) {
  const COptionKey key(OrlenKey("ToolBar"));
  ASSERT_TRUE(key.IsOpen());
  // The key object was opened before its key is deleted, so it still reports itself open while
  // every write through it fails.
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, OrlenKey("ToolBar")));
  key.WriteAll({{"Answer", 1}, {"Dial", 1}, {"Hold", 0}}, boxes.Fn());
  ASSERT_EQ(boxes.shown.size(), 1u) << "one box for the page";
  const std::string prefix = "\n" + OrlenKey("ToolBar") + "\\";
  // Each failed setting gets its own line with the full key path, in the order passed to WriteAll.
  // Hold is named as well, although its value was only 0.
  EXPECT_EQ(boxes.shown[0].text,
            OPTION_NOT_APPLIED + prefix + "Answer" + prefix + "Dial" + prefix + "Hold");
  EXPECT_EQ(boxes.shown[0].type, MB_OK);

  // A key that takes the values shows nothing.
  Boxes later;
  const COptionKey option(kOption);
  option.WriteAll({{"Info Message", 1}}, later.Fn());
  EXPECT_TRUE(later.shown.empty());
}

TEST_F(OptionsTest, AdvancedPageKeepsTheHashAndIgnoresACaseOnlyChange) {
  CDlgOptionAdvancedModel page;
  page.LoadSettings();
  EXPECT_FALSE(page.IsPasswordStored());
  page.m_bLimit = 1;
  page.m_strPassword = "  Secret9 ";
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(Dword(kOption, "Option Limit"), 1u);
  // Only an Argon2 hash is kept. It cannot be turned back into the password, so a typed text can
  // only be tested against it.
  const std::string hash = Text(kOption, OPTION_PASSWORD_VALUE);
  EXPECT_TRUE(hash.starts_with("$argon2"));
  EXPECT_TRUE(MatchOptionPassword("Secret9")) << "stored trimmed";

  struct Case {
    const char* typed;
    bool changed;
  };
  // An empty field means that the stored password stays, and a text that differs only in letter
  // case is taken as the same one. Just "Secret10" counts as a new password.
  for (const Case& c :
       {Case{"", false}, Case{"SECRET9", false}, Case{"secret9", false}, Case{"Secret10", true}}) {
    SCOPED_TRACE(c.typed);
    CDlgOptionAdvancedModel again;
    again.LoadSettings();
    EXPECT_TRUE(again.IsPasswordStored());
    EXPECT_EQ(again.m_strPassword, "") << "the stored password is never shown";
    again.m_strPassword = c.typed;
    EXPECT_EQ(again.IsChanged() != FALSE, c.changed);
  }
  // Loading the page and asking IsChanged must leave the stored hash as it was.
  EXPECT_EQ(Text(kOption, OPTION_PASSWORD_VALUE), hash);
}

TEST_F(OptionsTest, AdvancedPageNeverStoresALimitWithoutAPassword) {
  CDlgOptionAdvancedModel page;
  page.LoadSettings();
  page.m_bLimit = 1;
  ASSERT_TRUE(page.IsChanged());
  // This has to run before SaveSettings, which would otherwise store the ticked limit and leave
  // the options limited with no password to match.
  page.DropLimitWithoutPassword();
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(Dword(kOption, "Option Limit"), 0u);
  EXPECT_FALSE(IsOptionPasswordStored());
}

}  // namespace
}  // namespace options_test
