/*
 * Ties documents, views and frame windows together and builds and closes them as a unit. The
 * template creates a document and a frame; the frame makes its window, creates the view through
 * the creation context and links it to the document. Views and documents hold plain pointers to
 * each other, which CView::SetDocument keeps in step. The frame owns its views, and the template
 * owns frame and document. Closing the main frame goes through the application, which closes
 * everything and ends the message loop.
 */
#include <QCloseEvent>
#include <QMainWindow>
#include <algorithm>

#include "ui/app.h"
#include "ui/message_loop.h"
#include "ui/status_bar.h"
#include "win/registry.h"

namespace {

// Closing the window by its title bar goes through the frame's WM_CLOSE like any other close.
class FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(HWND frame) : m_frame(frame) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The widget stays open for now: the frame decides when it handles the posted WM_CLOSE, after
    // Qt has finished with this event.
    event->ignore();
    PostMessage(m_frame, WM_CLOSE, 0, 0);
  }

 private:
  HWND m_frame;
};

}  // namespace

CDocument::~CDocument() {
  for (CView* view : m_views) view->SetDocument(nullptr);
}

void CDocument::AddView(CView* view) {
  if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(CView* view) { std::erase(m_views, view); }

CView::~CView() { SetDocument(nullptr); }

void CView::SetDocument(CDocument* document) {
  if (m_pDocument == document) return;
  // The old document is left before the new one is joined, so the view is never listed in both.
  // Setting the current document again returns early.
  CDocument* previous = m_pDocument;
  m_pDocument = nullptr;
  if (previous) previous->RemoveView(this);
  m_pDocument = document;
  if (document) document->AddView(this);
}

CFrameWnd::~CFrameWnd() {
  // Views go before the frame's window, which holds their widgets.
  m_pActiveView = nullptr;
  m_views.clear();
  DestroyWindow();
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, const std::string& title, CCreateContext* context) {
  CREATESTRUCT cs;
  cs.lpszName = title;
  // PreCreateWindow may change the class and title or refuse; nothing has been created yet, so a
  // refusal needs no clean-up.
  if (!PreCreateWindow(cs)) return FALSE;
  if (!CreateEx(cs.lpszClass.empty() ? nullptr : cs.lpszClass.c_str(), cs.lpszName)) return FALSE;
  AttachWidget(CreateFrameWidget());
  // The widget is attached by now, so OnCreate can place bars in it. On failure the views go
  // first, as in the destructor, because the frame's widget may hold theirs.
  if (OnCreate() == -1 || !OnCreateClient(context)) {
    m_views.clear();
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

QWidget* CFrameWnd::CreateFrameWidget() { return new FrameWidget(GetSafeHwnd()); }

BOOL CFrameWnd::OnCreateClient(CCreateContext* context) {
  if (!context || !context->m_newView) return TRUE;
  std::unique_ptr<CView> created = context->m_newView();
  // On failure the view still belongs to the local pointer and is deleted on return; the frame has
  // not listed it yet.
  if (!created || !created->CreateEx(nullptr, std::string())) return FALSE;
  CView* view = AddView(std::move(created));
  view->SetDocument(context->m_pCurrentDoc);
  if (auto* window = dynamic_cast<QMainWindow*>(GetWidget()); window && view->GetWidget()) {
    window->setCentralWidget(view->GetWidget());
  }
  SetActiveView(view);
  return TRUE;
}

CView* CFrameWnd::AddView(std::unique_ptr<CView> view) {
  m_views.push_back(std::move(view));
  return m_views.back().get();
}

CDocument* CFrameWnd::GetActiveDocument() const {
  return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible) {
  for (const std::unique_ptr<CView>& view : m_views) {
    if (view->GetDocument() != document) continue;
    const HWND hwnd = view->GetSafeHwnd();
    // The first update is queued for the GUI thread rather than called here. The handle is
    // captured instead of the view pointer because the view may be deleted in the meantime; the
    // lookup then gives null and nothing happens.
    ui::PostToGuiThread([hwnd] {
      if (auto* target = dynamic_cast<CView*>(FromHandle(hwnd))) target->OnInitialUpdate();
    });
  }
  if (makeVisible) ShowWindow(SW_SHOW);
}

void CFrameWnd::AddControlBar(CStatusBar* bar) {
  if (bar && std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) m_bars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CStatusBar* bar) { std::erase(m_bars, bar); }

void CFrameWnd::SaveBarState(const std::string& section) const {
  const CWinApp* app = AfxGetApp();
  if (!app || app->GetProfileKey().empty()) return;
  for (std::size_t i = 0; i < m_bars.size(); ++i) {
    // The key carries the bar's position in the frame: section "Main" gives "Main-Bar0",
    // "Main-Bar1" and so on.
    const std::string key = app->GetProfileKey() + "\\" + section + "-Bar" + std::to_string(i);
    win::RegWriteDword(HKEY_CURRENT_USER, key, "BarID", m_bars[i]->GetDlgCtrlID());
    const QWidget* widget = m_bars[i]->GetWidget();
    // isHidden tells whether the bar itself was hidden, so a bar still counts as visible while its
    // frame is not shown. A bar without a widget is stored as 0.
    win::RegWriteDword(HKEY_CURRENT_USER, key, "Visible", widget && !widget->isHidden() ? 1 : 0);
  }
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  CWinApp* app = AfxGetApp();
  // The command id is the low 16 bits: a wParam of 0x1E801 gives 0xE801. Without an application
  // the command counts as not handled.
  return app && app->OnCmdMsg(static_cast<UINT>(wParam & 0xFFFF));
}

void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  // CloseAllDocuments can delete this very frame, so no member may be used after that call.
  if (app && app->m_pMainWnd == this) {
    // The main window's close ends the application: frame, then document, then the loop.
    app->CloseAllDocuments();
    ui::QuitApplication(0);
    return;
  }
  DestroyWindow();
}

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, std::string documentString,
                                       DocumentFactory document, FrameFactory frame,
                                       ViewFactory firstView)
    : m_nResourceId(resourceId),
      m_documentString(std::move(documentString)),
      m_newDocument(std::move(document)),
      m_newFrame(std::move(frame)),
      m_newView(std::move(firstView)) {}

CSingleDocTemplate::~CSingleDocTemplate() { CloseDocument(); }

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string& title) {
  // One document at a time: while one is open it is returned as it is, and the new title is not
  // used.
  if (m_document) return m_document.get();
  std::unique_ptr<CDocument> document = m_newDocument ? m_newDocument() : nullptr;
  if (!document) return nullptr;
  std::unique_ptr<CFrameWnd> frame = m_newFrame ? m_newFrame() : nullptr;
  if (!frame) return nullptr;
  CCreateContext context{document.get(), m_newView};
  if (!frame->LoadFrame(m_nResourceId, title, &context)) return nullptr;
  // Runs with the views already linked to the document. Until it succeeds both objects are locals,
  // so a failure deletes the frame first and then the document, the same order as CloseDocument.
  if (!document->OnNewDocument()) return nullptr;
  m_document = std::move(document);
  m_frame = std::move(frame);
  m_frame->InitialUpdateFrame(m_document.get(), TRUE);
  return m_document.get();
}

void CSingleDocTemplate::CloseDocument() {
  // The frame goes first because its views remove themselves from the document as they are
  // deleted, which needs the document alive. A second call finds both pointers empty and does
  // nothing.
  m_frame.reset();
  m_document.reset();
}
