// The document's start and stop against the real tapisrv with scripted lines and real database
// files: which databases stand after each one fails in turn, what the stop leaves registered,
// the settings it saves, and the call-log rows of finished calls.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "console/castrel_doc.h"
#include "console/database_files.h"
#include "db/connection.h"
#include "scripted_calls.h"
#include "testing/db_fixture.h"
#include "testing/recording_windows.h"
#include "win/debug.h"

namespace {

// The tests read this key directly, so they check what the stop really wrote and not what the
// document remembers.
constexpr const char* kBlfKey = "Software\\Korvane Electronics\\Orlen Desk\\BLF";

// Builds the real document on scripted lines, with every database path pointing into a temporary
// folder. A test gets a document from Make and hands it to End, which must happen before TearDown
// stops the service.
class CastrelDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::SetOption("Operator Tel", "200");
    const std::string kestrel = console_test::kKestrelInfo;
    console_test::StartScriptedService(
        m_service, {kestrel + "|Operator|1|200|2|", kestrel + "|Station|1|201|2|"});
    m_folder = testing_support::MakeTempDir("db");
    // Gives each database a path in the new, empty folder. No file exists there yet, so the first
    // document of a test has to make them.
    for (const DBSourceInfo& source : DB_SOURCES)
      SetPath(source.kind, (m_folder / source.defaultFile).string());
    m_windows.ui.m_strings = {{IDS_TITLE_FORMAT, "Harborline Operator - %s"},
                              {IDS_TOTAL_STATION, "*Total Station"}};
  }
  void TearDown() override {
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
  }
  // Finds the registry entry that belongs to the kind and writes the path where the document will
  // look for it.
  static void SetPath(BYTE kind, const std::string& path) {
    for (const DBSourceInfo& source : DB_SOURCES)
      if (source.kind == kind) {
        ASSERT_TRUE(win::RegWriteString(
            HKEY_LOCAL_MACHINE, std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey,
            "DBPath", path));
      }
  }
  // Deletes the whole key of that database, so its path reads as missing. This is how a test makes
  // one database fail without touching the others.
  static void RemovePath(BYTE kind) {
    for (const DBSourceInfo& source : DB_SOURCES)
      if (source.kind == kind)
        win::RegDeleteTree(HKEY_LOCAL_MACHINE,
                           std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey);
  }
  // The constructor does the whole start: it opens the lines and then the databases. Anything it
  // depends on, such as registry values, the service and a DebugCapture, has to be in place before
  // this call.
  std::unique_ptr<CCastrelDoc> Make() {
    SetMainFrame(nullptr);  // the document is made before the main frame
    auto doc = std::make_unique<CCastrelDoc>(m_windows.ui);
    SetMainFrame(&m_windows.frame);
    // The recording windows must see the line object of the document just made, as the fixture has
    // none of its own.
    m_windows.document.m_pTapi = doc->GetTapiLine();
    return doc;
  }
  // Shuts the lines down while the document still exists, then destroys it, which closes the
  // databases and saves the settings. The pointer is taken by reference so that the caller's copy
  // is empty afterwards.
  static void End(std::unique_ptr<CCastrelDoc>& doc) {
    doc->GetTapiLine()->ShutDown(1);
    doc.reset();
  }

  testing_support::ServiceProcess m_service;
  console_test::ConsoleWindows m_windows;
  std::filesystem::path m_folder;
};

TEST_F(CastrelDocTest, AFirstStartMakesTheFourDatabasesAndTheStopKeepsOnlyTheCallLogListed) {
  win::DebugCapture capture;
  auto doc = Make();
  EXPECT_EQ(doc->m_bTapiReady, 1u);
  EXPECT_EQ(doc->m_bBLFOpen, 1u);
  for (auto* session : {&doc->m_pConfigSession, &doc->m_pBLFSession, &doc->m_pPBookSession,
                        &doc->m_pCallLogSession})
    EXPECT_NE(*session, nullptr);
  for (const DBSourceInfo& source : DB_SOURCES)
    EXPECT_TRUE(std::filesystem::exists(m_folder / source.defaultFile));
  // With nothing saved yet, the selection falls back to the text loaded from the string table and
  // the sorting to 0.
  EXPECT_EQ(doc->m_BLFGroups.LastSelectedGroup(), "*Total Station");
  EXPECT_EQ(doc->m_BLFGroups.GetSortingCriterion(), 0u);
  EXPECT_EQ(g_crBkBrush, 0xEBEBEBu);
  EXPECT_EQ(g_Colours.crTitleBk, 0x529E78u);
  // A COLORREF keeps red in its lowest byte, so 0xFFFF2E is a red part of 0x2E with green and blue
  // at full.
  EXPECT_EQ(g_Colours.crTitleFs, 0xFFFF2Eu) << "only the red byte is set before this one";
  EXPECT_EQ(g_Colours.crExtOutBk, 0xFFFF6Au);
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(doc->GetTitle(), "Harborline Operator - 200");
  EXPECT_EQ(doc->m_bRejoinStarted, 0u);
  // Taken while the document is alive, when all four data sources must be registered. The same
  // list is read again after End to see which ones remain.
  const std::string listed = db_test::ListedDataSources();
  for (const DBSourceInfo& source : DB_SOURCES)
    EXPECT_NE(listed.find(source.dataSource), std::string::npos);

  // The made tables take what the programs write.
  EXPECT_EQ(
      doc->m_pConfigSession->Execute("INSERT INTO CLI (info, name) VALUES ('0312*', 'Busan')"),
      S_OK);
  EXPECT_EQ(doc->m_pBLFSession->Execute(
                "INSERT INTO [*Total] (tel, name, devtype, valid) VALUES ('200', 'Op', 2, 1)"),
            S_OK);

  // Changes the selection in memory just before the stop. Finding these values in the registry
  // afterwards proves that the stop saves the current ones and not the defaults.
  doc->m_BLFGroups.RestoreSettings("Front Desk", 1);
  End(doc);
  const std::string after = db_test::ListedDataSources();
  EXPECT_NE(after.find("OrlenDesk Call Log"), std::string::npos);
  for (const char* gone : {"OrlenDesk Config", "OrlenDesk BLF", "OrlenDesk Phone Book"})
    EXPECT_EQ(after.find(gone), std::string::npos) << gone;
  std::string lastSel;
  DWORD sortOn = 0;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, kBlfKey, "Last Sel", &lastSel));
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kBlfKey, "Sort On", &sortOn));
  EXPECT_EQ(lastSel, "Front Desk");
  EXPECT_EQ(sortOn, 1u);
  EXPECT_TRUE(capture.Contains("[~CCastrelDoc] contents deleted"));

  // The next start opens what the first made and reads the saved selection.
  auto again = Make();
  EXPECT_EQ(again->m_BLFGroups.LastSelectedGroup(), "Front Desk");
  EXPECT_EQ(again->m_BLFGroups.GetSortingCriterion(), 1u);
  BOOL exists = FALSE;
  // Looks for the row inserted through the first document. It can be there only if the second
  // start opened the same file.
  EXPECT_EQ(
      again->m_pConfigSession->RowExists("SELECT info FROM CLI WHERE name = 'Busan'", &exists),
      S_OK);
  EXPECT_TRUE(exists) << "an existing file is not made anew";
  End(again);
}

TEST_F(CastrelDocTest, EachDatabaseFailingInTurn) {
  struct Case {
    BYTE failing;
    const char* logLine;
    bool blfOpen, phoneBook, callLog;
    bool colours;
  };
  // The rows follow the order of opening. Without the configuration or the BLF database nothing
  // after it is opened and no colours are loaded, whereas a missing phone book or call log leaves
  // the rest standing.
  const Case cases[] = {
      {DBSESSION_CONFIG, "config db path is null", false, false, false, false},
      {DBSESSION_BLF, "blf db path is null", false, false, false, false},
      {DBSESSION_PHONEBOOK, "phone book db path is null", true, false, true, true},
      {DBSESSION_CALLLOG, "[CCastrelDoc] log db path is null", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    // Restores all four paths, since the previous round removed one of them and each round is to
    // have a single failure.
    for (const DBSourceInfo& source : DB_SOURCES)
      SetPath(source.kind, (m_folder / source.defaultFile).string());
    RemovePath(c.failing);
    // The colours are global and would keep the last round's values, so they are zeroed to show
    // whether this start loads them.
    g_Colours = {};
    win::DebugCapture capture;
    auto doc = Make();
    EXPECT_TRUE(capture.Contains(c.logLine));
    EXPECT_EQ(doc->m_bTapiReady, 1u);
    EXPECT_EQ(doc->m_bBLFOpen != 0, c.blfOpen);
    // The BLF data stands on the BLF session only when that opened; else its reads fail.
    EXPECT_EQ(doc->m_BLFContext.pBLFSession, doc->m_bBLFOpen ? doc->m_pBLFSession.get() : nullptr);
    // SyncTotalTable returns 0 on success, so it serves here as a probe of whether the BLF data
    // can reach its database.
    EXPECT_EQ(doc->m_BLFDevices.SyncTotalTable() == 0, c.blfOpen);
    EXPECT_EQ(doc->m_pPBookSession != nullptr, c.phoneBook);
    EXPECT_EQ(doc->m_pCallLogSession != nullptr, c.callLog);
    EXPECT_EQ(g_Colours.crTitleBk != 0, c.colours);
    const std::string listed = db_test::ListedDataSources();
    EXPECT_EQ(listed.find("OrlenDesk Phone Book") != std::string::npos, c.phoneBook);
    End(doc);
  }
}

TEST_F(CastrelDocTest, ADatabaseThatWillNotOpenIsLeftOutAndItsDataSourceRemoved) {
  const auto broken = m_folder / "broken.mdb";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // document tries to open the file.
  std::ofstream(broken) << "this is not a database file, it only looks like one by its name";
  SetPath(DBSESSION_PHONEBOOK, broken.string());
  win::DebugCapture capture;
  auto doc = Make();
  const bool failed = capture.Contains("[CCastrelDoc] phone book DB initializaton failed") ||
                      doc->m_pPBookSession == nullptr;
  EXPECT_TRUE(failed);
  EXPECT_EQ(doc->m_pPBookSession, nullptr);
  // A data source has to be registered before its file can be opened, so a failed open must take
  // the registration back.
  EXPECT_EQ(db_test::ListedDataSources().find("OrlenDesk Phone Book"), std::string::npos);
  EXPECT_NE(doc->m_pCallLogSession, nullptr) << "the call log still opens";
  End(doc);
}

TEST_F(CastrelDocTest, LinesThatCannotServeStartTheRejoinProgramOnceAndOpenNoDatabase) {
  // Only a trunk: no station can be the operator's.
  m_service.Stop();
  const std::string kestrel = console_test::kKestrelInfo;
  // The service is stopped while its list of lines is rewritten and started again below, so that
  // it comes up with the trunk alone.
  std::ofstream(testing_support::TempRoot() / "scripted-lines.txt")
      << kestrel << "|Trunk|1|801|4|\n";
  ASSERT_TRUE(m_service.Start());
  const auto install = testing_support::MakeTempDir("install");
  const auto runs = install / "runs.txt";
  std::ofstream(install / "rejoin") << "#!/bin/sh\necho ran >> '" << runs.string() << "'\n";
  std::filesystem::permissions(install / "rejoin", std::filesystem::perms::owner_all);
  // The document finds the program through this install path, so it must be written before Make.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "Path", install.string()));

  win::DebugCapture capture;
  auto doc = Make();
  EXPECT_TRUE(capture.Contains("Unable to open the VRX line"));
  EXPECT_EQ(doc->m_bTapiReady, 0u);
  EXPECT_EQ(doc->m_bRejoinStarted, 1u) << "the windows read this and start nothing more";
  EXPECT_EQ(doc->m_pConfigSession, nullptr);
  EXPECT_EQ(db_test::ListedDataSources().find("OrlenDesk"), std::string::npos)
      << "no data source is added";
  // The program runs as a process of its own and may finish after the constructor returns, so its
  // output is polled for up to five seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!std::filesystem::exists(runs) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(runs);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Exactly one line: a second start would have added another "ran".
  EXPECT_EQ(all, "ran\n");
  End(doc);
}

TEST_F(CastrelDocTest, WithoutAnOperatorLineTheTitleSaysSo) {
  // No scripted line has the number 999, so the operator has to be asked for. The cancelled
  // chooser then leaves the document without an operator line.
  console_test::SetOption("Operator Tel", "999");
  m_windows.ui.m_chooserAnswer = IDCANCEL;
  auto doc = Make();
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(doc->GetTitle(), "Failed to open the operator's extension");
  End(doc);
}

// A finished call as the call table hands it over.
CALLENTRY Finished(DWORD origin, DWORD prevState, DWORD answered, int seconds, int offering,
                   int held) {
  CALLENTRY call;
  // Above 1, so the entry counts as a real call and not as a free or reserved one.
  call.hCall = 0x300;
  call.strNumber = "0312345";
  call.strName = "Ann";
  call.nOrigin = origin;
  call.dwPrevState = prevState;
  call.bAnswered = answered;
  call.tmStart = 1709643789;  // 2024-03-05 13:03:09 UTC
  call.tmEnd = call.tmStart + seconds;
  call.tsOffering = offering;
  call.tsHeld = held;
  return call;
}

TEST_F(CastrelDocTest, TheCallLogRowOfEachKindOfCall) {
  struct Case {
    const char* what;
    CALLENTRY call;
    int status, inbound, external, talk;
  };
  // Origins 1 and 2 count as inbound, 2 and 4 as external. Talk time is the length less the
  // offering and held seconds, for answered calls: 100 - 10 - 30 = 60. A result below zero, as in
  // 5 - 10 - 10, is stored as 0, and an unanswered call has none. A busy end gives status 1, or 3
  // if the call had been answered.
  const Case cases[] = {
      {"abandoned inbound", Finished(2, LINECALLSTATE_OFFERING, 0, 20, 20, 0), 0, 1, 1, 0},
      {"answered, far end hung up", Finished(1, LINECALLSTATE_IDLE, 1, 100, 10, 30), 2, 1, 0, 60},
      {"answered, disconnected", Finished(4, LINECALLSTATE_DISCONNECTED, 1, 50, 0, 0), 2, 0, 1, 50},
      {"outbound met a busy station", Finished(3, LINECALLSTATE_BUSY, 0, 9, 0, 0), 1, 0, 0, 0},
      {"connected, then busy", Finished(3, LINECALLSTATE_BUSY, 1, 9, 0, 0), 3, 0, 0, 9},
      {"answered, ended pending conference", Finished(2, LINECALLSTATE_ONHOLDPENDCONF, 1, 9, 0, 0),
       100, 1, 1, 9},
      {"negative talk time", Finished(2, LINECALLSTATE_CONNECTED, 1, 5, 10, 10), 2, 1, 1, 0},
  };
  auto doc = Make();
  ASSERT_NE(doc->m_pCallLogSession, nullptr);
  for (const Case& c : cases) doc->InsertCallLog(c.call);
  CALLENTRY quoted = Finished(2, LINECALLSTATE_CONNECTED, 1, 5, 0, 0);
  // The apostrophe would end the SQL text early if it were not doubled, so reading the name back
  // whole shows that it was escaped. The redirect text is expected in the note column.
  quoted.strName = "O'Brien";
  quoted.strRedirect = "Redirected to 201 on Unavail";
  doc->InsertCallLog(quoted);

  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(doc->m_pCallLogSession->Select("SELECT status, isInbound, isExternal, talkTime, "
                                           "inQTime, holdQTime, telName, [note], telNo FROM [Log]",
                                           100,
                                           [&](const CDBRow& row) {
                                             std::vector<std::string> values;
                                             for (std::size_t i = 0; i < row.ColumnCount(); ++i)
                                               values.push_back(row.Text(i, 250));
                                             rows.push_back(values);
                                           }),
            0);
  // One row for each case plus the quoted call. The loop below pairs rows with cases by position,
  // so it relies on reading them in the order of insertion.
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(rows[i][0], std::to_string(cases[i].status));
    EXPECT_EQ(rows[i][1], std::to_string(cases[i].inbound));
    EXPECT_EQ(rows[i][2], std::to_string(cases[i].external));
    EXPECT_EQ(rows[i][3], std::to_string(cases[i].talk));
    EXPECT_EQ(rows[i][4], std::to_string(cases[i].call.tsOffering));
    EXPECT_EQ(rows[i][5], std::to_string(cases[i].call.tsHeld));
  }
  EXPECT_EQ(rows.back()[6], "O'Brien");
  EXPECT_EQ(rows.back()[7], "Redirected to 201 on Unavail");
  End(doc);
}

TEST_F(CastrelDocTest, TheCallViewsAskOnlyAboutEntriesInUse) {
  auto doc = Make();
  std::vector<CALLENTRY>& calls = doc->GetTapiLine()->m_Calls;
  calls[5] = Finished(4, LINECALLSTATE_CONNECTED, 1, 5, 0, 0);
  calls[5].hCall = 0x55;
  calls[5].bUrgent = 1;
  calls[6] = calls[5];
  // A free entry is recognised by its handle alone. Entry 6 still says urgent with origin 4, and
  // the views must nevertheless be told FALSE and 0.
  calls[6].hCall = 0;  // freed, its old values left behind
  struct Case {
    int index;
    BOOL urgent;
    DWORD origin;
  };
  // Besides the entry in use and the freed one, the indexes just outside the table on either side
  // are tried; they must give the same empty answers and not reach past the vector.
  for (const Case& c :
       {Case{5, TRUE, 4}, Case{6, FALSE, 0}, Case{-1, FALSE, 0}, Case{KTR_MAX_CALLS, FALSE, 0}}) {
    EXPECT_EQ(doc->IsUrgentCall(c.index), c.urgent) << c.index;
    EXPECT_EQ(doc->GetCallOrigin(c.index), c.origin) << c.index;
  }
  EXPECT_EQ(doc->GetOfferingCallCount(), 0) << "the operator line has no calls";
  EXPECT_EQ(doc->GetColour(ConsoleColour::ExtOutBk), 0xFFFF6Au);
  // Takes the made-up handle back before the stop, so that shutting down does not find a call the
  // service has never heard of.
  calls[5].hCall = 0;
  End(doc);
}

TEST_F(CastrelDocTest, AFailedInsertIsTracedWithEnglishMonthsAndNothingElseHappens) {
  auto doc = Make();
  ASSERT_NE(doc->m_pCallLogSession, nullptr);
  // Removing the table makes the next insert fail while the session itself stays open.
  ASSERT_EQ(doc->m_pCallLogSession->Execute("DROP TABLE [Log]"), S_OK);
  win::DebugCapture capture;
  CALLENTRY call = Finished(2, LINECALLSTATE_CONNECTED, 1, 5, 0, 0);
  call.strName = "O'Brien";
  doc->InsertCallLog(call);
  EXPECT_TRUE(capture.Contains(
      "[CCastrelDoc::InsertCallLog] failed: INSERT INTO [Log] (startTime, endTime"));
  // The month is written in English letters so that the date literal does not depend on the
  // system's language. The second digit of the day is left out because 13:03 UTC on the 5th is
  // already the 6th in some time zones.
  EXPECT_TRUE(capture.Contains("#2024-Mar-0")) << capture.Text();
  EXPECT_TRUE(capture.Contains("'O''Brien'"));
  End(doc);
}

}  // namespace

namespace {

TEST_F(CastrelDocTest, TheDiversionHistoryRunsFromCallProcessingUntilTheDocumentGoes) {
  win::DebugCapture capture;
  auto doc = Make();
  doc->StartCallProcessing();
  EXPECT_TRUE(capture.Contains("Diversion History Thread Started"));
  doc->AddDiversion("2001", 1, "", "3000");
  // A value that can be recognised, to show that a number without history returns 0 and leaves the
  // caller's string alone.
  std::string target = "untouched";
  EXPECT_EQ(doc->GetDiversionAction("2002", &target), 0);
  EXPECT_EQ(target, "untouched");
  // 2001 was diverted with action 1 to 3000, so the action comes back as the result and the target
  // through the pointer.
  EXPECT_EQ(doc->GetDiversionAction("2001", &target), 1);
  EXPECT_EQ(target, "3000");
  End(doc);
  // The capture outlives the document, so it still receives what the history thread traces while
  // the document is being destroyed.
  EXPECT_TRUE(capture.Contains("Diversion History Thread Killed"));
}

}  // namespace
