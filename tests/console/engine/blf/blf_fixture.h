#pragma once
// The BLF and configuration databases as the installation ships them, opened through their data
// sources, with line records, recording views and a scripted exchange around the BLF classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/blf_context.h"
#include "console/blf_devices.h"
#include "console/blf_groups.h"
#include "console/db_session.h"
#include "console/tapi_line.h"
#include "testing/recording_windows.h"

namespace blf_test {

struct ViewCall {
  std::string what;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool operator==(const ViewCall&) const = default;
};

class RecordingBLFViews : public IBLFViews {
 public:
  void PostToBLFView(UINT message, WPARAM w, LPARAM l) override {
    calls.push_back({"blf " + std::to_string(message), w, l});
  }
  void PostToGroupsView(UINT message, WPARAM w, LPARAM l) override {
    calls.push_back({"groups " + std::to_string(message), w, l});
  }
  void SendToGroupsView(UINT message, WPARAM w, LPARAM l) override {
    calls.push_back({"sent " + std::to_string(message), w, l});
  }
  void LoadGroupList() override { calls.push_back({"LoadGroupList"}); }
  void UpdateBlfGroupName(BOOL deleted, const std::string& oldName,
                          const std::string& newName) override {
    calls.push_back({"did " + std::to_string(deleted) + " " + oldName + ">" + newName});
  }
  // Rows of the BLF view: each selected row shows one lamp.
  int GetNextSelectedItem(int afterRow) override {
    return afterRow + 1 < static_cast<int>(rows.size()) ? afterRow + 1 : -1;
  }
  BYTE GetLampAt(int row, int* lineIndex, CSpeedDialRecord** record) override {
    *lineIndex = rows[row].lineIndex;
    *record = rows[row].record;
    return rows[row].kind;
  }
  struct Row {
    BYTE kind;
    int lineIndex;
    CSpeedDialRecord* record;
  };
  std::vector<Row> rows;
  std::vector<ViewCall> calls;
};

class ScriptedExchange : public IBLFExchange {
 public:
  int RequestSystemSpeedDials() override { return Asked("system speed dials"); }
  int RequestStationSpeedDials() override { return Asked("station speed dials"); }
  int RequestKeyProgram() override { return Asked("key program"); }
  int RequestStationGroupInfo(const std::string& number) override {
    return Asked("group " + number);
  }
  int Asked(const std::string& what) {
    asked.push_back(what);
    return answer;
  }
  std::vector<std::string> asked;
  int answer = 0;
};

struct Line {
  const char* address;
  BYTE devType;
  const char* name = "";
};

class BLFTest : public ::testing::Test {
 protected:
  BLFTest();
  ~BLFTest() override;

  // Runs on the file through a connection of its own, so no session state is involved.
  void RunBLF(const std::string& sql) { Run(m_blfFile, sql); }
  void RunConfig(const std::string& sql) { Run(m_configFile, sql); }
  void Run(const std::string& file, const std::string& sql);
  std::vector<std::string> Column(const std::string& sql);  // first column of a BLF query
  void SetLines(const std::vector<Line>& lines);
  LINERECORD& LineAt(int index) { return m_tapi.m_pLines[index]; }

  console_test::ConsoleWindows m_windows;
  CTAPILine m_tapi;
  std::string m_blfFile, m_configFile;
  CDBSession m_blf{DBSESSION_BLF};
  CDBSession m_config{DBSESSION_CONFIG};
  RecordingBLFViews m_views;
  ScriptedExchange m_exchange;
  CBLFContext m_context;
  CSpeedDialList m_speedDials;
  CBLFGroups m_groups{m_context, m_speedDials};
  CBLFDevices m_devices{m_context, m_speedDials, m_groups};
};

}  // namespace blf_test
