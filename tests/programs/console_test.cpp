// Console's orderly exit on the stop signals, and a second start.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "process.h"
#include "win/paths.h"

namespace {

using namespace programs_test;

std::filesystem::path WindowSocket() { return win::RuntimeFolder() / "window-keccticastrelclass"; }
std::string ConsoleLog() { return ReadFolder(win::LogFolder() / "Log"); }

// Starts Console and waits until its window is findable and its log runs.
bool StartConsole(Process& console) {
  // A failed launch returns at once without waiting. Both signs are needed, since the tests go on
  // to check the socket and the log.
  return console.Started() && WaitUntil([] {
           return std::filesystem::exists(WindowSocket()) &&
                  ConsoleLog().find("Log Tracer started.") != std::string::npos;
         });
}

TEST(ConsoleSignals, EachStopSignalClosesTheLogAndRemovesTheWindowSocket) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // sigabbrev_np gives the name without its prefix, "TERM" for SIGTERM, so the prefix is added
    // to match the log text.
    const std::string name = std::string("SIG") + sigabbrev_np(signal);
    SCOPED_TRACE(name);
    Process console(Program("console"), {});
    ASSERT_TRUE(StartConsole(console)) << console.Err();
    console.Signal(signal);
    // An exit code of 0 shows that the signal was handled, as its default action would have killed
    // the process.
    EXPECT_EQ(console.Wait(), 0) << console.Err();
    EXPECT_FALSE(std::filesystem::exists(WindowSocket()));
    const std::string log = ConsoleLog();
    // The log may still hold text from an earlier pass, so the last match is taken and the
    // termination line is looked for only after it.
    const std::size_t closing = log.rfind("closes on " + name);
    ASSERT_NE(closing, std::string::npos) << log;
    EXPECT_NE(log.find("Log Tracer terminated.", closing), std::string::npos) << log;
  }
}

TEST(ConsoleStart, ASecondStartSaysItRaisedTheRunningConsole) {
  Process first(Program("console"), {});
  ASSERT_TRUE(StartConsole(first)) << first.Err();
  // Runs to its end while the first process is alive; it must report success and leave the first
  // one running.
  const auto second = RunProgram(Program("console"), {});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_NE(second.err.find("Console is running already; its window was raised"), std::string::npos)
      << second.err;
  EXPECT_TRUE(first.Running());
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

}  // namespace
