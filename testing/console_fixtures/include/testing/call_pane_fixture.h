#pragma once
// The active and held views driven as the engine drives them: a stand-in document holding a real
// call table with three open lines (200, the operator's, 201 and 202), the call-info records and
// BLF groups, and a recording main frame with the buttons, BLF and groups views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTableView>
#include <QWidget>
#include <ctime>
#include <memory>
#include <string>

#include "console/blf_groups.h"
#include "console/call_control.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "ui/app.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "windows/active/call_pane_document.h"
#include "windows/calllist/call_list_ctrl.h"

namespace call_pane_test {

using console_test::Message;

class PaneDocument : public CDocument,
                     public IConsoleDocument,
                     public ICallViewDocument,
                     public ICallPaneDocument {
 public:
  PaneDocument() : m_tapi(this, m_ui), m_groups(m_context, m_speedDials) {
    m_tapi.m_nFirstLine = 0;
    m_tapi.m_nLineEnd = 3;
    m_tapi.m_pLines.resize(3);
    for (int line = 0; line < 3; ++line) {
      LINERECORD& record = m_tapi.m_pLines[static_cast<size_t>(line)];
      record.strAddress = std::to_string(200 + line);
      record.hLine = static_cast<HLINE>(line + 1);
      record.pXferQueue = std::make_unique<CPendingXferQueue>();
    }
    m_tapi.m_nOperatorLine = 0;
  }

  CTAPILine* GetTapiLine() override { return &m_tapi; }
  BOOL IsUrgentCall(int) override { return FALSE; }
  DWORD GetCallOrigin(int nIndex) override { return m_tapi.m_Calls[nIndex].nOrigin; }
  int GetOfferingCallCount() override { return 0; }
  void RegisterWithLink() override {}
  BOOL ClearGarbageCall(int nIndex, UINT viewId) override {
    m_garbageAsked.push_back({nIndex, viewId});
    return FALSE;
  }
  DWORD GetColour(ConsoleColour) override { return 0; }

  CCallInfoList& GetCallInfoList() override { return m_infos; }
  std::string CreatePhoneBookTable() override {
    ++m_nTableChoices;
    return m_strTable;
  }
  int GetNonActiveCallCount() override { return m_nNonActive; }
  int GetHeldCallCount() override { return m_nHeld; }
  std::string GetDIDQueueGroup(const std::string& did) override {
    return did == m_strQueueDID ? m_strQueueGroup : std::string();
  }
  CBLFGroups* GetBLFGroups() override { return &m_groups; }
  std::string GetFindText() override { return m_strFind; }
  void ClearFindText() override { m_strFind.clear(); }

  CALLENTRY& Call(int index, DWORD state, const std::string& number, std::time_t inState = 0) {
    CALLENTRY& call = m_tapi.m_Calls[static_cast<size_t>(index)];
    call.hCall = static_cast<HCALL>(index + 100);
    call.dwState = state;
    call.strNumber = number;
    call.tmStateStart = std::time(nullptr) - inState;
    return call;
  }
  CALLINFOPOS Contact(const std::string& name, const std::string& number) {
    const CALLINFOPOS pos = m_infos.AddRecord(name);
    m_infos.GetAt(pos)->m_strOffice1No = number;
    return pos;
  }

  console_test::RecordingUi m_ui;
  CTAPILine m_tapi;
  CBLFContext m_context;
  CSpeedDialList m_speedDials;
  CBLFGroups m_groups;
  CCallInfoList m_infos;
  std::string m_strTable;
  int m_nTableChoices = 0;
  int m_nNonActive = 1;
  int m_nHeld = 1;
  std::string m_strQueueDID, m_strQueueGroup, m_strFind;
  std::vector<std::pair<int, UINT>> m_garbageAsked;
};

class ButtonsStandIn : public console_test::RecordingView, public IButtonsView {
 public:
  explicit ButtonsStandIn(IConsoleDocument* document)
      : RecordingView(ConsoleView::Buttons, document) {}
  void GetDestination(std::string* text) override { *text = m_strDestination; }
  void SetDestination(const std::string& text) override {
    m_strDestination = text;
    ++m_nSets;
  }
  std::string m_strDestination;
  int m_nSets = 0;
};

// The view made, given the document and first updated, in a frame that records.
template <class View>
struct PaneFixture {
  PaneFixture(int width = 520, int height = 330) {
    ui_test::GuiApp();
    frame.m_views = {&buttons, &blf, &groups};
    SetMainFrame(&frame);
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return IDOK;
    });
    EXPECT_TRUE(view.Create());
    view.SetDocument(&document);
    view.GetWidget()->resize(width, height);
    view.OnInitialUpdate();
  }
  ~PaneFixture() {
    // The view's settings do not reach the next test of this process.
    win::RegDeleteTree(HKEY_LOCAL_MACHINE, view.GetColumns().Key());
    ui::SetMessageBoxHandler(nullptr);
    SetMainFrame(nullptr);
  }
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) view.SendMessage(WM_TIMER, view.GetTimerId(), 0);
  }
  std::string Text(int row, int column) { return view.GetList().GetItemText(row, column); }
  int Rows() { return view.GetList().GetItemCount(); }
  // A 20-digit caller with a name and a DID, an hour less a second in its state, on row 0.
  void ShowTwentyDigitCaller(DWORD state) {
    CALLENTRY& call = document.Call(3, state, "01234567890123456789", 3599);
    call.strName = "Ann Archer";
    call.strDIDTel = "80001234";
    view.SetListItem(3, TRUE);
    Tick();
    QApplication::processEvents();
  }
  // Each text is drawn whole in its cell of the row; with inView, the cell lies in the list too.
  void ExpectWhole(int row, int column, const std::vector<std::string>& texts, bool inView) {
    CCallListCtrl& list = view.GetList();
    const QFontMetrics metrics(list.GetTable()->font());
    const QRect cell = list.GetCellTextRect(row, column);
    if (inView) {
      EXPECT_LE(cell.right(), list.GetTable()->viewport()->width())
          << "column " << column << " runs out of the list";
    }
    for (const std::string& text : texts)
      EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(text)), cell.width())
          << text << " is cut in column " << column;
  }
  // What the main frame was posted, of one message.
  std::vector<Message> PostedToFrame(UINT message) {
    std::vector<Message> found;
    for (const Message& posted : frame.m_posted)
      if (posted.message == message) found.push_back(posted);
    return found;
  }

  PaneDocument document;
  ButtonsStandIn buttons{&document};
  console_test::RecordingView blf{ConsoleView::BLF, &document};
  console_test::RecordingView groups{ConsoleView::Groups, &document};
  console_test::RecordingFrame frame;
  std::vector<std::string> boxes;
  View view;
};

}  // namespace call_pane_test
