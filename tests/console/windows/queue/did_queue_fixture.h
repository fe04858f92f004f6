/*
 * Lets the DID tests state lists and table rows as plain values. ListOf and FillList convert
 * between a CDIDList and a vector of DID, while ConfigDatabase writes rows and reads them back as
 * joined strings. In QueueDocument a DID request first runs m_onRequest, then either returns the
 * scripted error with the engine's list untouched or refills that list from m_exchange. The
 * document does not own its database: m_pConfig stays null until a test points it at an open
 * session.
 */
#pragma once
// The DID queue's test set-up: a configuration database file of Console's layout in the test's
// root, and a document whose exchange answers the DID request from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/database_files.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/tapi_line.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "ui/app.h"
#include "windows/queue/queue_document.h"

namespace did_queue_test {

// The default group and flag let {"200", "Back"} stand for a number as the exchange reports it.
// The comparison covers all four fields, so one EXPECT_EQ on two vectors checks a whole list,
// order included.
struct DID {
  DID(std::string number, std::string text, std::string blfGroup = {}, DWORD flag = 0)
      : tel(std::move(number)), name(std::move(text)), group(std::move(blfGroup)), checked(flag) {}
  std::string tel, name, group;
  DWORD checked;
  bool operator==(const DID&) const = default;
};

inline std::vector<DID> ListOf(const CDIDList& list) {
  std::vector<DID> items;
  for (const auto& item : list.Items())
    items.push_back({item->strNumber, item->strName, item->strBlfGroup, item->bChecked});
  return items;
}

// The old items go first, so groups and flags set earlier are lost unless the new items carry
// them.
inline void FillList(CDIDList& list, const std::vector<DID>& items) {
  list.RemoveAll();
  for (const DID& did : items) {
    auto item = std::make_unique<CDIDItem>();
    item->strNumber = did.tel;
    item->strName = did.name;
    item->strBlfGroup = did.group;
    item->bChecked = did.checked;
    list.AddUnique(item);
  }
}

// Console's configuration database, opened.
struct ConfigDatabase {
  // The file must exist before it is registered, and the name must be registered before Open can
  // use it. EXPECT is used because the ASSERT macros return from the function, which a constructor
  // does not allow.
  ConfigDatabase() {
    const auto file = testing_support::TempRoot() / "Config.mdb";
    EXPECT_TRUE(EnsureDatabaseFile(DBSESSION_CONFIG, file));
    EXPECT_TRUE(CDBSession::AddDSN(file.string(), "OrlenDesk Config"));
    EXPECT_EQ(session.Open("OrlenDesk Config"), DBOPEN_OK);
  }
  // The values are bound to the placeholders, so a name with an apostrophe needs no escaping.
  void Insert(const DID& did, int valid = 1) {
    ASSERT_EQ(session.Execute(
                  "INSERT INTO [DID] (Tel, Name, BlfGroup, [Checked], valid) "
                  "VALUES (?, ?, ?, ?, ?)",
                  {did.tel, did.name, did.group, std::int64_t{did.checked}, std::int64_t{valid}}),
              0);
  }
  // Tel, Name, BlfGroup, Checked and valid of every row, ordered by number.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    session.Select("SELECT Tel, Name, BlfGroup, [Checked], valid FROM [DID] ORDER BY Tel", 100,
                   [&](const CDBRow& row) {
                     // A row reads like "100|Front|Sales|1|1"; any non-zero Checked byte is shown
                     // as 1.
                     rows.push_back(row.Text(0, 50) + "|" + row.Text(1, 50) + "|" +
                                    row.Text(2, 50) + "|" + std::to_string(row.Byte(3) ? 1 : 0) +
                                    "|" + std::to_string(row.Long(4)));
                   });
    return rows;
  }

  CDBSession session{DBSESSION_CONFIG};
};

class QueueDocument : public CDocument, public IConsoleDocument, public IQueueViewDocument {
 public:
  QueueDocument() : m_tapi(this, m_ui) {}

  CTAPILine* GetTapiLine() override { return &m_tapi; }
  BOOL IsTapiReady() override { return TRUE; }
  CDBSession* GetConfigSession() override { return m_pConfig; }
  const std::vector<std::string>& GetGroupNames() override { return m_groups; }
  BOOL IsBLFGroup(const std::string& name) override {
    for (const std::string& group : m_groups)
      if (EqualNoCase(group, name)) return TRUE;
    return FALSE;
  }
  void LoadCallerLists(BOOL fromExchange) override {
    m_calls.push_back(fromExchange ? "callers from exchange" : "callers from database");
  }
  // The exchange's table, as the engine's request leaves it: every flag clear.
  LONG ReqDevSpecificDID() override {
    m_calls.push_back("DID request");
    // The hook runs before the result is looked at, so a test can call back into the view in
    // mid-request even when the request is scripted to fail.
    if (m_onRequest) m_onRequest();
    if (m_nRequestResult != 0) return m_nRequestResult;
    FillList(m_tapi.m_DIDList, m_exchange);
    return 0;
  }

  // Declared before m_tapi, whose constructor receives it, because members are built in
  // declaration order.
  console_test::RecordingUi m_ui;
  CTAPILine m_tapi;
  CDBSession* m_pConfig = nullptr;
  std::vector<std::string> m_groups{"*Total Station", "*Total Trunk", "Sales", "Night"};
  std::vector<DID> m_exchange;
  LONG m_nRequestResult = 0;
  std::function<void()> m_onRequest;
  std::vector<std::string> m_calls;
};

}  // namespace did_queue_test
