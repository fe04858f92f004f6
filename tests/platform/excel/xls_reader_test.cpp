// The .xls reader runs as a program of its own: files that are known to lead its library astray
// are refused before it starts, and whatever the reader does, the program that asked only sees
// a status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "excel/excel.h"
#include "testing/temp_root.h"
#include "xls_fixture.h"
#include "zip_fixture.h"

namespace {

using excel::Status;
using Kind = excel_test::XlsCell::Kind;

// Points HARBORLINE_XLSREAD somewhere else for one test and back afterwards.
class ReaderProgram {
 public:
  explicit ReaderProgram(const std::string& path) { setenv("HARBORLINE_XLSREAD", path.c_str(), 1); }
  ~ReaderProgram() { unsetenv("HARBORLINE_XLSREAD"); }
};

class XlsReaderTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = testing_support::MakeTempDir("xlsreader");

  std::filesystem::path Good() {
    auto path = dir / "good.xls";
    excel_test::WriteFile(
        path,
        excel_test::CompoundFile(excel_test::BiffWorkbook(
            {u"Lee"}, {{u"Staff", {{Kind::SharedString, 0, 0, 0}, {Kind::Number, 0, 1, 2.5}}}})));
    return path;
  }

  // A stand-in for the reader: a shell script.
  std::string Script(const std::string& name, const std::string& body) {
    auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path.string();
  }

  static std::string RealReader() {
    return (testing_support::BinDir() / "harborline-xlsread").string();
  }
};

TEST_F(XlsReaderTest, FilesThatFaultTheLibraryAreRefusedAsDamaged) {
  // Found by fuzzing: one makes libfreexl read before a stack buffer (a directory entry whose
  // name claims 64 KiB), the other leaks inside it on every open (a sheet whose last record runs
  // 64 KiB past the stream). Neither reaches the library: the reader is never started for them.
  excel::Application app;
  const auto started = dir / "started";
  for (const char* name : {"xls-iconv-underflow.xls", "xls-leak.xls"}) {
    ReaderProgram use(Script("marker.sh", "touch '" + started.string() + "'"));
    auto opened = app.Workbooks().Open(std::filesystem::path(EXCEL_TEST_DATA) / name);
    EXPECT_EQ(opened.status, Status::Damaged) << name << ": " << excel::StatusText(opened.status);
    EXPECT_FALSE(std::filesystem::exists(started)) << name;
    EXPECT_EQ(app.Workbooks().Count(), 0);
  }
  // The same file read well afterwards: nothing of the refusals stayed behind.
  auto good = app.Workbooks().Open(Good());
  ASSERT_TRUE(good.ok()) << excel::StatusText(good.status);
  EXPECT_EQ(good.value->Worksheets().Item(1).value->UsedRange().Value().value.At(1, 1),
            excel::Value::Text("Lee"));
}

TEST_F(XlsReaderTest, AReaderThatFailsOnlyFailsTheOpen) {
  const auto good = Good();
  std::string reply;
  {
    // The reader's answer for the good file, to cut short below.
    std::string command = RealReader() + " <" + good.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      reply.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_GT(reply.size(), 20u);
  }
  setenv("XLS_REAL", RealReader().c_str(), 1);
  struct Case {
    std::string what, body;
    Status expected;
  } cases[] = {
      {"crashes", "kill -SEGV $$", Status::Damaged},
      {"aborts half-way", "printf HXL1; kill -ABRT $$", Status::Damaged},
      {"fails", "exit 3", Status::Damaged},
      {"answers garbage", "echo garbage", Status::Damaged},
      {"answers a status out of range", "printf 'HXL1\\377'", Status::Damaged},
      {"answers more than the memory limit", "head -c 70000000 /dev/zero", Status::TooLarge},
      {"is missing", "", Status::ReaderFailed},
  };
  excel::ReadLimits limits;
  limits.xlsReaderMemory = 64ull << 20;
  excel::Application app(limits);
  for (const auto& c : cases) {
    const std::string program =
        c.body.empty() ? (dir / "missing").string() : Script("reader.sh", c.body);
    ReaderProgram use(program);
    EXPECT_EQ(app.Workbooks().Open(good).status, c.expected) << c.what;
  }
  // An answer cut short anywhere is damaged; the whole answer reads.
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{5}, std::size_t{13},
                          reply.size() / 2, reply.size() - 1, reply.size()}) {
    ReaderProgram use(Script("cut.sh", "\"$XLS_REAL\" | head -c " + std::to_string(cut)));
    EXPECT_EQ(app.Workbooks().Open(good).status, cut == reply.size() ? Status::Ok : Status::Damaged)
        << "cut at " << cut << " of " << reply.size();
  }
  unsetenv("XLS_REAL");
}

TEST_F(XlsReaderTest, AReaderThatHangsIsStoppedAtItsTimeLimit) {
  excel::ReadLimits limits;
  limits.xlsReaderSeconds = 1;
  excel::Application app(limits);
  // One that keeps its output open, and one that closes it first.
  for (const char* body : {"exec sleep 30", "exec >&-; exec sleep 30"}) {
    ReaderProgram use(Script("hang.sh", body));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Workbooks().Open(Good()).status, Status::Damaged) << body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << body;
  }
}

}  // namespace
