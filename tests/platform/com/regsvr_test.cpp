/*
 * Tests server registration from two sides: harborline-regsvr run as a child process, and
 * com::RegisterServerIfMissing called directly. Both change the registry that the test then reads
 * back through CLSIDFromProgID, so the child and the test have to share it.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "com/objbase.h"
#include "com/oleauto.h"
#include "com/server_library.h"
#include "test_server.h"
#include "testing/temp_root.h"
#include "win/registry.h"

extern char** environ;

namespace {

// harborline-regsvr's exit code, or -1 when it did not run to its end.
int RunRegsvr(std::vector<std::string> args) {
  const std::string program = (testing_support::BinDir() / "harborline-regsvr").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the child has
  // been started. The program's own name was inserted before this for that reason.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit code and counts as -1, which no expected code equals.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool Registered() {
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(u"ComTest.Server", &clsid));
}

TEST(Regsvr, RegistersAndUnregistersAServerByItsFileName) {
  EXPECT_EQ(RunRegsvr({"libcom_test_server.so"}), 0);
  EXPECT_TRUE(Registered());
  EXPECT_EQ(RunRegsvr({"/u", "libcom_test_server.so"}), 0);
  EXPECT_FALSE(Registered());
}

TEST(Regsvr, RefusesPathsLibrariesWithoutTheEntryAndBadUsage) {
  const std::string path = (testing_support::LibDir() / "libcom_test_server.so").string();
  // The tool answers 1 when it refuses a library or cannot register it, and 2 when the number of
  // arguments is wrong.
  EXPECT_EQ(RunRegsvr({path}), 1);
  EXPECT_EQ(RunRegsvr({"libcom_no_factory.so"}), 1);
  EXPECT_EQ(RunRegsvr({}), 2);
  EXPECT_EQ(RunRegsvr({"libcom_test_server.so", "libcom_no_factory.so"}), 2);
  EXPECT_FALSE(Registered());
}

// As Console's start registers the phone-book table service.
TEST(RegisterServerIfMissing, RegistersAClassWithoutItsLibraryOnly) {
  EXPECT_EQ(com::RegisterServerIfMissing("ComTest.Server", "libcom_test_server.so"), S_OK);
  EXPECT_TRUE(Registered());
  // S_FALSE tells the caller that the class was already complete and nothing had to be done.
  EXPECT_EQ(com::RegisterServerIfMissing("ComTest.Server", "libcom_test_server.so"), S_FALSE);
  // A class left without its library entry is registered again.
  const std::string inproc = "CLSID\\" + com::GuidToString(CLSID_TestServer) + "\\InprocServer32";
  // Deletes only the library entry, so the ProgID still resolves. A check of the ProgID alone
  // would take this class for registered.
  ASSERT_TRUE(win::RegDeleteTree(HKEY_CLASSES_ROOT, inproc));
  EXPECT_EQ(com::RegisterServerIfMissing("ComTest.Server", "libcom_test_server.so"), S_OK);
  EXPECT_TRUE(win::RegKeyExists(HKEY_CLASSES_ROOT, inproc));

  EXPECT_EQ(com::RegisterServerIfMissing("ComTest.Missing", "libcom_none.so"), CO_E_DLLNOTFOUND);
  EXPECT_EQ(com::RegisterServerIfMissing("ComTest.Missing", "libcom_no_factory.so"),
            CO_E_ERRORINDLL);
  CLSID clsid{};
  // A failed registration must leave no ProgID behind.
  EXPECT_EQ(CLSIDFromProgID(u"ComTest.Missing", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
