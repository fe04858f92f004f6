// Every program's --help, --version and refusal of unknown arguments, and the messages that say
// what went wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace {

using programs_test::Program;
using programs_test::RunProgram;

// The version the About box shows.
constexpr const char* kVersion = "1.3.5.7";

// Each name serves both as the file looked up in bin/ and as the first word expected from
// --version. A program added here is really started by the tests below, so it must answer these
// options and end by itself within RunProgram's default ten seconds.
const std::vector<std::string> kPrograms = {"tapisrv",
                                            "console",
                                            "harborline-reg",
                                            "harborline-lines",
                                            "harborline-exchange",
                                            "uninst",
                                            "ravelin",
                                            "killharborlineapp",
                                            "rostrum",
                                            "wrenfield",
                                            "gristmill",
                                            "harborline-regsvr",
                                            "harborline-secret",
                                            "harborline-xlsread"};

TEST(ProgramOptions, HelpAndVersionGoToStdoutWithExitZero) {
  for (const std::string& name : kPrograms) {
    SCOPED_TRACE(name);
    const auto help = RunProgram(Program(name), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 matches only at the very start, so a single line printed ahead of the
    // usage text fails this.
    EXPECT_EQ(help.out.rfind("Usage:", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const auto version = RunProgram(Program(name), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, name + " (Harborline) " + kVersion + "\n");
  }
}

TEST(ProgramOptions, UnknownArgumentsAreRefusedWithUsageOnStderrAndExitTwo) {
  // killharborlineapp ignores what it does not know, and would end programs if run for real.
  for (const std::string& name : kPrograms) {
    if (name == "killharborlineapp") continue;
    SCOPED_TRACE(name);
    const auto result = RunProgram(Program(name), {"--no-such-option"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--no-such-option"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A known option does not excuse what follows it. The empty stdout shows that the version is not
  // printed before the rest of the command line has been checked.
  const auto extra = RunProgram(Program("tapisrv"), {"--version", "x"});
  EXPECT_EQ(extra.exitCode, 2);
  EXPECT_EQ(extra.out, "");
}

TEST(ProgramOptions, ConsoleTakesQtsOwnOptions) {
  // -platform is Qt's; the unknown argument after it is Console's to refuse.
  const auto result = RunProgram(Program("console"), {"-platform", "offscreen", "--bogus"});
  EXPECT_EQ(result.exitCode, 2);
  // The message has to name --bogus: had Console refused -platform or offscreen instead, the exit
  // code could still be 2.
  EXPECT_NE(result.err.find("unknown argument --bogus"), std::string::npos) << result.err;
}

TEST(ProgramMessages, FailuresSayWhatWentWrong) {
  // With the key present, the export case can only fail on its output path, not on a key that
  // isn't there.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Test", "Value", "1"));
  struct Case {
    std::string program;
    std::vector<std::string> args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"harborline-lines", {"--add-provider", "NOPE.TSP"}, "LINEERR_NODRIVER (0x80000043)"},
      {"harborline-lines", {"--add-provider"}, "needs a file name"},
      {"harborline-exchange", {"--script", "/no/such/script", "--demo"}, "No such file"},
      {"harborline-exchange", {"--devices", "/no/such/table"}, "No such file"},
      {"harborline-reg",
       {"export", "HKLM\\Software\\Test", "/no/such/folder/x.reg"},
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    // The trace reads args[0], so each case needs at least one argument.
    SCOPED_TRACE(c.program + " " + c.args[0]);
    const auto result = RunProgram(Program(c.program), c.args);
    // The exact code is left open here; the text on stderr is what tells one failure from another.
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    // Nothing on stdout: no port number that a script would take for a running exchange.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
