#include <gtest/gtest.h>

#include <QMainWindow>

#include "testing/gui_app.h"
#include "ui/app.h"

namespace {

using ui_test::GuiApp;
using ui_test::PumpUntil;

std::vector<std::string> g_events;

class BaseView : public CView {
 public:
  void OnInitialUpdate() override { g_events.push_back("update"); }
};
class DerivedView : public BaseView {};
class OtherView : public CView {};

class TestDoc : public CDocument {
 public:
  TestDoc() { g_events.push_back("document"); }
  ~TestDoc() override { g_events.push_back("~document"); }
};

class TestFrame : public CFrameWnd {
 public:
  ~TestFrame() override { g_events.push_back("~frame"); }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    cs.lpszClass = "TestFrameClass";
    return TRUE;
  }
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("Test App") {}
  BOOL InitInstance() override {
    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        128, "", [] { return std::make_unique<TestDoc>(); },
        [] { return std::make_unique<TestFrame>(); },
        [] { return std::make_unique<DerivedView>(); }));
    if (!OnFileNew()) return FALSE;
    g_events.push_back("init done");
    // The user closes the main window once it is up.
    m_pMainWnd->PostMessage(WM_CLOSE);
    return TRUE;
  }
  int ExitInstance() override {
    g_events.push_back("exit");
    return 7;
  }
};

// The frame's window class for the length of one test: registered classes outlive the test
// otherwise, and the next test in the same process would find one it expects missing.
struct FrameClass {
  FrameClass() {
    WNDCLASS wndClass;
    wndClass.lpszClassName = "TestFrameClass";
    registered = RegisterClass(&wndClass) != 0;
  }
  ~FrameClass() { UnregisterClass("TestFrameClass"); }
  bool registered = false;
};

TEST(DocTemplate, BuildsDocumentFrameAndViewsThenClosesInOrder) {
  GuiApp();
  const FrameClass frameClass;
  ASSERT_TRUE(frameClass.registered);
  g_events.clear();
  TestApp app;
  EXPECT_EQ(ui::RunApplicationInProcess(app), 7);
  // The views' first updates run after InitInstance, from the message loop; the frame goes
  // before the document, both before ExitInstance.
  EXPECT_EQ(g_events, (std::vector<std::string>{"document", "init done", "update", "~frame",
                                                "~document", "exit"}));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(DocTemplate, ViewFindersTestTheRunTimeClass) {
  GuiApp();
  CDocument document;
  OtherView other;
  DerivedView derived;
  other.SetDocument(&document);
  derived.SetDocument(&document);
  EXPECT_EQ(document.FindView<BaseView>(), &derived);
  EXPECT_EQ(document.FindView<OtherView>(), &other);
  EXPECT_EQ(document.FindView<CView>(), &other);
  EXPECT_TRUE(IsKindOf<BaseView>(&derived));
  EXPECT_FALSE(IsKindOf<BaseView>(&other));
  derived.SetDocument(nullptr);
  EXPECT_EQ(document.FindView<BaseView>(), nullptr);
  EXPECT_EQ(document.GetViews().size(), 1u);
}

TEST(DocTemplate, AFrameThatCannotBeCreatedLeavesNothingBehind) {
  GuiApp();
  g_events.clear();
  // The frame's class is not registered, so its window cannot be created.
  CSingleDocTemplate docTemplate(
      128, "", [] { return std::make_unique<TestDoc>(); },
      [] { return std::make_unique<TestFrame>(); }, nullptr);
  EXPECT_EQ(docTemplate.OpenDocumentFile("title"), nullptr);
  EXPECT_EQ(docTemplate.GetFrame(), nullptr);
  EXPECT_EQ(docTemplate.GetDocument(), nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"document", "~frame", "~document"}));
}

TEST(DocTemplate, ClosingTheFrameWidgetGoesThroughWmClose) {
  GuiApp();
  const FrameClass frameClass;
  ASSERT_TRUE(frameClass.registered);
  TestFrame frame;
  CCreateContext context;
  ASSERT_TRUE(frame.LoadFrame(128, "Title", &context));
  EXPECT_EQ(frame.GetClassName(), "TestFrameClass");
  ASSERT_NE(frame.GetWidget(), nullptr);
  EXPECT_EQ(frame.GetWidget()->windowTitle().toStdString(), "Title");
  frame.GetWidget()->close();
  EXPECT_TRUE(PumpUntil([&] { return frame.GetSafeHwnd() == nullptr; }));
}

}  // namespace
