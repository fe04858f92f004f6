/*
 * Lets tests run a real CViewBLF without the program's own document or telephone service. A test
 * fills the document's lines, speed dials and groups, then calls Start, which creates the view,
 * attaches the document and runs the first update. What the view asks of the document lands in
 * m_calls, while the boxes it shows land in boxes. The main frame and the message box handler are
 * global, so one screen should be alive at a time.
 */
#pragma once
// The BLF view over a stand-in document: real line records and speed dials, groups as lists of
// members, the go-online requests answered from a script and every call recorded in order.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <string>
#include <vector>

#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "ui/message_box.h"
#include "windows/blf/view_blf.h"

namespace blf_view_test {

class StandInBLFDocument : public CDocument, public IConsoleDocument, public IBLFViewDocument {
 public:
  StandInBLFDocument() : m_tapi(this, m_ui) {}

  // Lines 0.. with these addresses (names "Name <address>"), line 0 the operator's.
  void SetLines(const std::vector<std::string>& addresses) {
    // Resizing keeps the records already there, with fields such as forwarding and notes. Calling
    // with an empty list first gives fresh records.
    m_tapi.m_pLines.resize(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      m_tapi.m_pLines[i].strAddress = addresses[i];
      m_tapi.m_pLines[i].strLineName = "Name " + addresses[i];
      m_tapi.m_pLines[i].pCallList = std::make_unique<CLineCallList>();
    }
    m_tapi.m_nFirstLine = 0;
    m_tapi.m_nLineEnd = static_cast<DWORD>(addresses.size());
    m_tapi.m_nOperatorLine = addresses.empty() ? -1 : 0;
  }
  // The list takes ownership of the record. The returned pointer lets a test fill in further
  // fields, such as strNote.
  CSpeedDialRecord* AddSpeedDial(const std::string& tel, const std::string& name, BYTE kind = 0) {
    auto record = std::make_unique<CSpeedDialRecord>();
    record->strTel = tel;
    record->strName = name;
    record->kind = kind;
    return m_speedDials.AddTail(std::move(record));
  }
  // The index must be below the number of addresses last given to SetLines; it is not checked.
  LINERECORD& Line(int index) { return m_tapi.m_pLines[static_cast<std::size_t>(index)]; }

  // IConsoleDocument
  CTAPILine* GetTapiLine() override { return &m_tapi; }
  // IBLFViewDocument
  const CSpeedDialList& GetSpeedDials() override { return m_speedDials; }
  BOOL IsTapiReady() override { return m_bTapiReady; }
  BOOL IsBLFOpen() override { return m_bBLFOpen; }
  BOOL IsRejoinStarted() override { return TRUE; }
  void StopInitMsgThread() override { m_calls.push_back("StopInitMsgThread"); }
  int SyncTotalTable() override { return Result("SyncTotalTable"); }
  int LoadSpeedDials(BYTE kind) override {
    return Result("LoadSpeedDials " + std::to_string(kind));
  }
  void RemoveOutgoingGroup() override { m_calls.push_back("RemoveOutgoingGroup"); }
  HRESULT LoadDTDSKeys(BOOL fromDatabase) override {
    return Result("LoadDTDSKeys " + std::to_string(fromDatabase));
  }
  std::string GetLastSelectedGroup() override { return m_strGroup; }
  // Marks the group's members: its line addresses and speed-dial tels.
  int LoadBLFGroup(int mode, const std::string& name) override {
    m_calls.push_back("LoadBLFGroup " + std::to_string(mode) + " " + name);
    // An empty name stands for m_strGroup. An unknown name creates an empty group in the map, so
    // nothing is marked and the result is 0.
    const std::vector<std::string>& members = m_groups[name.empty() ? m_strGroup : name];
    const auto isMember = [&](const std::string& number) {
      return std::find(members.begin(), members.end(), number) != members.end();
    };
    int count = 0;
    for (LINERECORD& line : m_tapi.m_pLines) count += line.bGroupMember = isMember(line.strAddress);
    for (const auto& record : m_speedDials)
      count += record->bGroupMember = isMember(record->strTel);
    return count;
  }
  DWORD GetSortingCriterion() override { return m_nSortOn; }
  LONG ReqDevSpecificLogin() override { return Result("Login"); }
  LONG ReqDevSpecificIMLogin(char mode) override { return Result(std::string("IMLogin ") + mode); }
  void SetMessageEnabled(BOOL enabled) override {
    m_calls.push_back("SetMessageEnabled " + std::to_string(enabled));
  }
  void RefreshAddressStatus(int line) override {
    m_calls.push_back("RefreshAddressStatus " + std::to_string(line));
  }
  std::string GetFindText() override { return m_strFindText; }
  DWORD GetColour(ConsoleColour colour) override {
    // Each colour gets its own grey, so a test can tell which one was used: value 0 gives 0x010101
    // and value 4 gives 0x050505. Equal bytes make the order of red and blue irrelevant.
    return 0x010101u * (static_cast<int>(colour) + 1);
  }

  // The recorded text is also the key into m_failing, so a scripted result needs the exact text
  // with its arguments, such as "LoadSpeedDials 1". Calls without an entry return 0.
  int Result(const std::string& call) {
    m_calls.push_back(call);
    const auto failing = m_failing.find(call);
    return failing == m_failing.end() ? 0 : failing->second;
  }

  // Must stay declared before m_tapi, whose constructor receives it; members are built in order of
  // declaration.
  console_test::RecordingUi m_ui;
  CTAPILine m_tapi;
  CSpeedDialList m_speedDials;
  BOOL m_bTapiReady = TRUE;
  BOOL m_bBLFOpen = TRUE;
  std::string m_strGroup = "Sales";
  std::map<std::string, std::vector<std::string>> m_groups;
  DWORD m_nSortOn = 0;
  std::string m_strFindText;
  std::map<std::string, int> m_failing;  // call -> its result
  std::vector<std::string> m_calls;
};

// A BLF view in a recording frame; message boxes are answered and kept as their texts.
struct BLFScreen {
  BLFScreen() {
    ui_test::GuiApp();
    SetMainFrame(&frame);
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return IDOK;
    });
  }
  // The handler captures this, so it is removed before the members it writes to are destroyed.
  ~BLFScreen() {
    ui::SetMessageBoxHandler(nullptr);
    SetMainFrame(nullptr);
  }
  // Creates the view (reading its settings now) and runs its first update.
  CViewBLF& Start() {
    // A second call replaces the view, which ends the reference returned by the first. The
    // document must be attached before OnInitialUpdate, which reads its lines and groups.
    view = std::make_unique<CViewBLF>();
    EXPECT_TRUE(view->Create());
    view->SetDocument(&document);
    view->GetWidget()->resize(400, 240);
    view->OnInitialUpdate();
    return *view;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const CLampRow& row : view->GetLamps().Rows()) texts.push_back(row.text);
    return texts;
  }

  // Members are destroyed in reverse order, so the view goes before the document and the frame it
  // works with.
  console_test::RecordingFrame frame;
  StandInBLFDocument document;
  std::unique_ptr<CViewBLF> view;
  std::vector<std::string> boxes;
};

}  // namespace blf_view_test
