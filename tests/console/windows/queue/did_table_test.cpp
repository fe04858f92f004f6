// The DID table's synchronisation with the exchange on a real configuration database.
#include <gtest/gtest.h>

#include "did_queue_fixture.h"
#include "windows/queue/did_table.h"

namespace {

using did_queue_test::ConfigDatabase;
using did_queue_test::DID;
using did_queue_test::FillList;
using did_queue_test::ListOf;

// Table and list start out equal, both with the flag set on 100 and 300, so a difference after a
// sync comes from the sync itself.
struct SyncSetUp {
  SyncSetUp() {
    database.Insert({"100", "Old name", "Sales", 1});
    database.Insert({"300", "Gone", "Night", 1});
    FillList(list, {{"100", "Old name", "Sales", 1}, {"300", "Gone", "Night", 1}});
  }
  // The request as the engine's: the list refilled with the exchange's numbers, flags clear.
  std::function<LONG()> Exchange(std::vector<DID> numbers) {
    // The numbers are captured by value because the parameter is gone when the request runs. The
    // set-up is captured by pointer and has to outlive the returned function.
    return [this, numbers] {
      FillList(list, numbers);
      return LONG{0};
    };
  }

  // The table object is given the session's address and the list, so both are declared ahead of
  // it.
  ConfigDatabase database;
  CDIDList list;
  CDIDTable table{&database.session, list};
};

TEST(DIDTable, SyncInsertsNewNumbersKeepsSettingsAndDeletesWhatTheExchangeDropped) {
  SyncSetUp s;
  // 100 takes the exchange's new name but keeps Sales and its flag, 200 is new and starts with no
  // group and a clear flag, and 300 is missing from the answer, so its row goes.
  ASSERT_EQ(s.table.LoadQInfoFromKP(s.Exchange({{"100", "Front desk"}, {"200", "O'Brien's line"}})),
            0);
  EXPECT_EQ(ListOf(s.list), (std::vector<DID>{{"100", "Front desk", "Sales", 1},
                                              {"200", "O'Brien's line", "", 0}}));
  EXPECT_EQ(s.database.Rows(),
            (std::vector<std::string>{"100|Front desk|Sales|1|1", "200|O'Brien's line||0|1"}));
  // The quoted name reads back unchanged and finds its row again on the next pass.
  CDIDList stored;
  // This reader has an empty list of its own, so what it ends up with can only come from the
  // database.
  CDIDTable reader(&s.database.session, stored);
  ASSERT_EQ(reader.LoadDIDListFromDB(), 0);
  EXPECT_EQ(ListOf(stored), ListOf(s.list));
  ASSERT_EQ(s.table.LoadQInfoFromKP(s.Exchange({{"200", "O'Brien's line"}})), 0);
  EXPECT_EQ(s.database.Rows(), (std::vector<std::string>{"200|O'Brien's line||0|1"}));
}

TEST(DIDTable, AFailureMidPassDeletesNothingAndPutsTheEnginesListBack) {
  SyncSetUp s;
  // A name longer than the column fails its insert after 100 was confirmed.
  const std::string tooLong(60, 'x');
  EXPECT_EQ(s.table.LoadQInfoFromKP(s.Exchange({{"100", "Front desk"}, {"200", tooLong}})),
            DID_SQL_FAILED);
  // 100 already has its new name in the table. 300 was not yet confirmed when the insert failed,
  // so its valid column reads 0, but the row is still there: rows are deleted only after a
  // complete pass.
  EXPECT_EQ(s.database.Rows(),
            (std::vector<std::string>{"100|Front desk|Sales|1|1", "300|Gone|Night|1|0"}));
  // Calls keep being routed by the flags the operator set, not the request's cleared ones.
  EXPECT_EQ(ListOf(s.list),
            (std::vector<DID>{{"100", "Old name", "Sales", 1}, {"300", "Gone", "Night", 1}}));

  // Here the request itself fails after emptying the list, and the two entries from before the
  // call must come back.
  EXPECT_EQ(s.table.LoadQInfoFromKP([&] {
    s.list.RemoveAll();
    return LONG{1};
  }),
            E_FAIL);
  EXPECT_EQ(s.list.GetCount(), 2);
}

TEST(DIDTable, ASecondSyncWhileOneWaitsIsRefused) {
  SyncSetUp s;
  HRESULT inner = 0;
  // The inner call arrives while the outer request is still running. Had it been carried out, its
  // empty answer would have dropped every number; instead it returns DID_BUSY and the outer pass
  // finishes as usual, removing only 300.
  ASSERT_EQ(s.table.LoadQInfoFromKP([&] {
    inner = s.table.LoadQInfoFromKP(s.Exchange({}));
    FillList(s.list, {{"100", "Front desk"}});
    return LONG{0};
  }),
            0);
  EXPECT_EQ(inner, DID_BUSY);
  EXPECT_FALSE(s.table.IsLoading());
  EXPECT_EQ(s.database.Rows(), (std::vector<std::string>{"100|Front desk|Sales|1|1"}));
}

TEST(DIDTable, GroupAndCheckUpdatesKeepTableAndListInStep) {
  SyncSetUp s;
  s.database.Insert({"400", "Other case", "SALES", 0});
  FillList(s.list, {{"100", "Old name", "Sales", 1}, {"400", "Other case", "SALES", 0}});
  // The old name matches without regard to case, so both "Sales" and "SALES" become "Team".
  ASSERT_EQ(s.table.RenameBlfGroup("sales", "Team"), 0);
  EXPECT_EQ(ListOf(s.list),
            (std::vector<DID>{{"100", "Old name", "Team", 1}, {"400", "Other case", "Team", 0}}));
  // Rows are ordered by number, and 300 is still in the table though not in the list. So 400 is at
  // index 2 here and at index 1 in the list.
  EXPECT_EQ(s.database.Rows()[2], "400|Other case|Team|0|1");

  bool unknown = false;
  // Both failures return E_FAIL; the third argument tells them apart. It is true for a number that
  // is not known and false when the database could not be written.
  EXPECT_EQ(s.table.SetDIDChecked("999", 1, &unknown), E_FAIL);
  EXPECT_TRUE(unknown);
  ASSERT_EQ(s.table.SetBlfGroup("400", "Night"), 0);
  ASSERT_EQ(s.table.SetDIDChecked("400", 1, &unknown), 0);
  EXPECT_EQ(s.database.Rows()[2], "400|Other case|Night|1|1");

  // With the session closed both writes fail, and the list must keep the group and flag that were
  // stored last.
  s.database.session.Close();
  EXPECT_EQ(s.table.SetBlfGroup("400", "Sales"), E_FAIL);
  EXPECT_EQ(s.table.SetDIDChecked("400", 0, &unknown), E_FAIL);
  EXPECT_FALSE(unknown);
  EXPECT_EQ(ListOf(s.list)[1], (DID{"400", "Other case", "Night", 1}));
}

}  // namespace
