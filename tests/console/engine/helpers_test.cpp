#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "console/helpers.h"
#include "tapi/tapi.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/protect.h"
#include "win/registry.h"

namespace {

using console_test::RecordingFrame;
using console_test::RecordingUi;

// A result of 0 means the text had three parts, not that three bytes were taken. "256,x,5" returns
// 0 yet changes only the third byte, because 256 is out of range and x is no number.
TEST(ConsoleHelpers, ColourTexts) {
  struct Case {
    const char* text;
    int result;
    BYTE r, g, b;
  };
  const Case cases[] = {
      {"10,20,30", 0, 10, 20, 30},
      {"  1, 2 ,3  ", 0, 1, 2, 3},
      {"10,20", 1, 7, 8, 9},        // fewer than two commas: nothing taken
      {"10,20,", 1, 7, 8, 9},       // nothing after the second comma
      {"10,20,300", 0, 10, 20, 9},  // out of range: that byte stays
      {"256,x,5", 0, 7, 8, 5},
      {"1,2,3,4", 0, 1, 2, 9},  // the third is the rest of the text, not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "Colour", c.text));
    // The bytes start as 7, 8 and 9, so an expected value equal to its starting value shows that
    // the helper left that byte alone.
    BYTE rgb[3] = {7, 8, 9};
    EXPECT_EQ(ReadWinPosColour("Colour", rgb), c.result);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
  // A value that does not exist gives the same result, 1, as a malformed text, and leaves the
  // caller's colour as it was.
  BYTE rgb[3] = {7, 8, 9};
  EXPECT_EQ(ReadWinPosColour("Missing", rgb), 1);
  EXPECT_EQ(rgb[0], 7);
}

TEST(ConsoleHelpers, WinPosStringIsWrittenWithItsZero) {
  // Writing another value first creates the key, so the helper's own write has a key to go into.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "Other", ""));
  EXPECT_EQ(WriteWinPosString("Back", "1,2,3"), ERROR_SUCCESS);
  // Starts from zeros, so the 3 at the end can only come from the text just written.
  BYTE rgb[3] = {};
  EXPECT_EQ(ReadWinPosColour("Back", rgb), 0);
  EXPECT_EQ(rgb[2], 3);
}

TEST(ConsoleHelpers, BcdAndDigitStrings) {
  // The high nibble is read first: 0x12 gives "12", 0x3A gives "3*", and 0xBF gives "#" and then
  // ends at F.
  const BYTE bcd[] = {0x12, 0x3A, 0xBF};
  EXPECT_EQ(BcdToDialString(bcd, 3), "123*#");
  // An odd number of digits is filled up with F in the last low nibble.
  const BYTE one[] = {0x1F};
  EXPECT_EQ(BcdToDialString(one, 1), "1");
  const BYTE highEnds[] = {0x45, 0xF1, 0x23};
  EXPECT_EQ(BcdToDialString(highEnds, 3), "45") << "a high nibble ends the text before its pair";
  EXPECT_EQ(BcdToDialString(bcd, 1), "12") << "count bounds the read";
  EXPECT_EQ(BcdToDialString(bcd, 0), "");

  // 10 and 11 become '*' and '#'. The 12 ends the text, so the 5 behind it is not reached.
  const BYTE codes[] = {1, 2, 10, 11, 12, 5};
  EXPECT_EQ(DigitsToString(codes, 6), "12*#");
  // Zero is a digit here and does not end the text.
  const BYTE zeros[] = {0, 9, 0};
  EXPECT_EQ(DigitsToString(zeros, 3), "090");
}

TEST(ConsoleHelpers, CallStateTexts) {
  struct Case {
    DWORD state;
    UINT textId;
    int icon;
  };
  // The state is compared as a whole value, not bit by bit: connected and on hold together fall to
  // the default, text 10264 with icon 9. Several states share an icon but not a text, such as the
  // three hold states with icon 7.
  const Case cases[] = {
      {LINECALLSTATE_IDLE, 10259, 0},
      {LINECALLSTATE_OFFERING, 10260, 1},
      {LINECALLSTATE_DIALTONE, 10251, 2},
      {LINECALLSTATE_DIALING, 10252, 2},
      {LINECALLSTATE_RINGBACK, 10253, 3},
      {LINECALLSTATE_CONNECTED, 10254, 4},
      {0x1000100, 10255, 4},
      {LINECALLSTATE_BUSY, 10256, 5},
      {LINECALLSTATE_CONFERENCED, 10262, 6},
      {LINECALLSTATE_ONHOLD, 10257, 7},
      {LINECALLSTATE_ONHOLDPENDCONF, 10261, 7},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, 10258, 7},
      {LINECALLSTATE_DISCONNECTED, 10263, 8},
      {LINECALLSTATE_ACCEPTED, 10264, 9},
      {LINECALLSTATE_PROCEEDING, 10264, 9},
      {LINECALLSTATE_SPECIALINFO, 10264, 9},
      {LINECALLSTATE_UNKNOWN, 10264, 9},
      {LINECALLSTATE_CONNECTED | LINECALLSTATE_ONHOLD, 10264, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // No row expects -1, so a helper that forgot to set the icon would fail here.
    int icon = -1;
    EXPECT_EQ(CallStateToTextId(c.state, &icon), c.textId);
    EXPECT_EQ(icon, c.icon);
  }
  RecordingUi ui;
  // 10257 is the id the table above gives for a held call; the overload taking the UI looks that
  // id up and returns the text itself.
  ui.m_strings[10257] = "On Hold";
  std::string text;
  int icon = -1;
  CallStateToTextId(ui, LINECALLSTATE_ONHOLD, &text, &icon);
  EXPECT_EQ(text, "On Hold");
  EXPECT_EQ(icon, 7);
}

// A lone star passes. In the other accepted names a digit follows the star, then another digit,
// '#' or '*', and the rest is free text, as in "*7#x". "*1x" fails at its third character and
// "*#1" at its second.
TEST(ConsoleHelpers, GroupTableNames) {
  for (const char* name : {"*", "*12", "*12 Sales", "*7#x", "*1*", "*123"})
    EXPECT_TRUE(IsGroupTableName(name)) << name;
  for (const char* name : {"", "12", "Sales", "*x", "* ", "*1x", "*#1"})
    EXPECT_FALSE(IsGroupTableName(name)) << name;
}

TEST(ConsoleHelpers, OptionAndSystemValues) {
  // These reads must come before the first RegWriteString below, which creates the key. Without
  // the key a number reads as 0 and a text as empty, and the helper's write fails instead of
  // creating it.
  EXPECT_EQ(ReadOptionDword("On Answer"), 0u);
  EXPECT_EQ(ReadOptionString("Forward Tel"), "");
  EXPECT_NE(WriteOptionDword("On Answer", 2), ERROR_SUCCESS) << "the key must exist to be written";
  EXPECT_EQ(ReadOptionDword("On Answer"), 0u);

  ASSERT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Forward Tel", "  2001 \t"));
  EXPECT_EQ(ReadOptionString("FORWARD TEL"), "2001") << "trimmed, the name in any case";
  EXPECT_EQ(WriteOptionDword("On Answer", 2), ERROR_SUCCESS);
  EXPECT_EQ(ReadOptionDword("On Answer"), 2u);
  EXPECT_EQ(ReadOptionDword("Forward Tel"), 0u) << "a text is no number";

  // With its ending zero this text needs ORLEN_MAX_TEXT + 1 bytes. It is refused whole, not
  // returned cut short.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Long",
                                  std::string(ORLEN_MAX_TEXT, '1')));
  EXPECT_EQ(ReadOptionString("Long"), "") << "a text past the buffer reads as missing";

  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_SYSTEM_KEY, "Cofra Feature", 1));
  EXPECT_EQ(ReadSystemDword("Cofra Feature"), 1u);
  EXPECT_EQ(WriteSystemDword("Cofra Feature", 0), ERROR_SUCCESS);
  EXPECT_EQ(ReadSystemDword("Cofra Feature"), 0u);
}

TEST(ConsoleHelpers, StationPasswordIsReadFromItsProtectedForm) {
  EXPECT_EQ(ReadStationPassword(), "");
  // Same name, but stored as a plain string; the helper accepts the passcode only as a binary
  // value made by ProtectSecret.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password", "1234"));
  EXPECT_EQ(ReadStationPassword(), "") << "a passcode in clear is not taken";
  const std::vector<BYTE> blob = win::ProtectSecret("4321");
  ASSERT_FALSE(blob.empty());
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password", blob));
  EXPECT_EQ(ReadStationPassword(), "4321");
  // One flipped bit in the last byte must make the whole value unreadable, giving an empty
  // passcode and not a wrong one.
  std::vector<BYTE> altered = blob;
  altered.back() ^= 1;
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password", altered));
  EXPECT_EQ(ReadStationPassword(), "");
}

TEST(ConsoleHelpers, MessageBoxNeedsAnOwnerWindow) {
  RecordingUi ui;
  EXPECT_EQ(MessageBoxFromIds(ui, nullptr, 10020, MB_OK), 0);
  RecordingFrame frame;
  frame.m_bHasWindow = FALSE;
  EXPECT_EQ(MessageBoxFromIds(ui, &frame, 10020, MB_OK), 0);
  // A return of 0 alone would not show that the UI was left out, so the record of shown boxes is
  // checked too.
  EXPECT_TRUE(ui.m_shown.empty());
  frame.m_bHasWindow = TRUE;
  EXPECT_EQ(MessageBoxFromIds(ui, &frame, 10020, MB_ICONHAND), IDOK);
  EXPECT_EQ(ui.m_shown, std::vector<std::string>{"box 10020"});
}

// A program of the install folder that writes the folder it runs in, its arguments and its
// process id.
class LaunchProgramTest : public ::testing::Test {
 protected:
  // The script writes to a .tmp file and renames it at the end, so once the marker exists its
  // three lines are complete. Without the rename, a test could read a half-written file.
  void SetUp() override {
    m_folder = testing_support::MakeTempDir("install");
    m_marker = m_folder / "ran.txt";
    const auto program = m_folder / "rejoin";
    const std::string marker = m_marker.string();
    std::ofstream(program) << "#!/bin/sh\npwd > '" << marker << ".tmp'; echo \"$#\" >> '" << marker
                           << ".tmp'; echo $$ >> '" << marker << ".tmp'; mv '" << marker
                           << ".tmp' '" << marker << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }

  // Polls, because the program runs on its own after LaunchProgram returns. A true result comes as
  // soon as the marker appears; a false one costs the full limit, which is why the tests that
  // expect no start use a short one.
  bool Ran(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(m_marker)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::filesystem::path m_folder, m_marker;
};

TEST_F(LaunchProgramTest, WithoutAnInstallFolderNothingStarts) {
  LaunchProgram("rejoin");
  // First the path value is missing, then it is present but empty. One wait afterwards covers both
  // attempts.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "Path", ""));
  LaunchProgram("rejoin");
  EXPECT_FALSE(Ran(std::chrono::milliseconds(300)));
}

TEST_F(LaunchProgramTest, StartsInTheInstallFolderWithoutArguments) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "PATH", m_folder.string()));
  LaunchProgram("rejoin");
  ASSERT_TRUE(Ran(std::chrono::seconds(5)));
  std::ifstream in(m_marker);
  std::string cwd, argc;
  std::getline(in, cwd);
  std::getline(in, argc);
  // Both paths are resolved first, since the temporary folder may be reached through a symbolic
  // link and pwd may print either form.
  EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(m_folder));
  EXPECT_EQ(argc, "0");
}

TEST_F(LaunchProgramTest, AProgramThatEndedIsCollected) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "Path", m_folder.string()));
  for (int run = 0; run < 2; ++run) {  // the second start comes after the first was collected
    // The marker of the first run has to go, or Ran would succeed at once and the old process id
    // would be read.
    std::filesystem::remove(m_marker);
    ASSERT_TRUE(LaunchProgram("rejoin"));
    ASSERT_TRUE(Ran(std::chrono::seconds(5)));
    std::ifstream in(m_marker);
    std::string line, pid;
    // Skips the folder and the argument count to reach the process id on the third line.
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, pid);
    ASSERT_FALSE(pid.empty());
    // A child nobody waits for stays in the process table as a zombie.
    const auto entry = std::filesystem::path("/proc") / pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Collection may happen a little after the program ends, so the entry gets up to five seconds
    // to disappear.
    while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(std::filesystem::exists(entry)) << "process " << pid << " was not collected";
  }
}

TEST_F(LaunchProgramTest, ANameThatLeavesTheFolderIsNotStarted) {
  // The install folder is set one level below the script, so "../rejoin" names a program that
  // really exists and would run if the name were simply appended.
  const auto inner = m_folder / "bin";
  std::filesystem::create_directory(inner);
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "Path", inner.string()));
  LaunchProgram("../rejoin");
  LaunchProgram("x;cd ..;sh rejoin");  // runs the program only through a shell
  LaunchProgram(std::string(ORLEN_MAX_TEXT, 'x'));
  EXPECT_FALSE(Ran(std::chrono::milliseconds(300)));
}

}  // namespace
