#pragma once
// The application object, the single-document template and its document, frame and views.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/window.h"

class CView;
class CStatusBar;

class CDocument : public CObject {
 public:
  ~CDocument() override;

  virtual BOOL OnNewDocument() { return TRUE; }

  void SetTitle(const std::string& title) { m_title = title; }
  const std::string& GetTitle() const { return m_title; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  // The views in the order they were added.
  const std::vector<CView*>& GetViews() const { return m_views; }
  // The first view whose class is T or derives from it; null when none.
  template <class T>
  T* FindView() const {
    for (CView* view : m_views) {
      if (T* found = dynamic_cast<T*>(view)) return found;
    }
    return nullptr;
  }

 private:
  std::string m_title;
  std::vector<CView*> m_views;
};

class CView : public CWnd {
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  // Joins the document's view list.
  void SetDocument(CDocument* document);
  // The view's first update, once the frame and all its views exist.
  virtual void OnInitialUpdate() {}

 private:
  CDocument* m_pDocument = nullptr;
};

using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
using ViewFactory = std::function<std::unique_ptr<CView>()>;

// What a frame needs to build its client area: the document and the class of its first view.
struct CCreateContext {
  CDocument* m_pCurrentDoc = nullptr;
  ViewFactory m_newView;
};

class CFrameWnd : public CWnd {
 public:
  ~CFrameWnd() override;

  // Creates the frame's window (class and title through PreCreateWindow) and its client area.
  virtual BOOL LoadFrame(UINT resourceId, const std::string& title, CCreateContext* context);
  // Sets the window class and title before the window is created.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs) { return TRUE; }
  // The window and its widget exist, the client area not yet: 0 goes on, -1 fails the creation.
  virtual int OnCreate() { return 0; }
  // Builds the views; the default makes the first view of the context the whole client area.
  virtual BOOL OnCreateClient(CCreateContext* context);

  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* view) { m_pActiveView = view; }
  CDocument* GetActiveDocument() const;

  // Commands the frame does not handle go to the application.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // Takes ownership of a view created for this frame.
  CView* AddView(std::unique_ptr<CView> view);
  const std::vector<std::unique_ptr<CView>>& GetFrameViews() const { return m_views; }

  // Queues the first update of every view, in the order they were created: it runs once the
  // message loop runs.
  void InitialUpdateFrame(CDocument* document, BOOL makeVisible);

  // The frame's bars (a bar joins when it is created and leaves when it goes).
  void AddControlBar(CStatusBar* bar);
  void RemoveControlBar(CStatusBar* bar);
  // Stores each bar's id and whether it is shown under the application's HKCU key, in
  // "<section>-Bar<n>". Nothing reads it back.
  void SaveBarState(const std::string& section) const;

 protected:
  // The frame's widget; the default is an empty main window.
  virtual QWidget* CreateFrameWidget();
  void OnClose() override;

 private:
  std::vector<std::unique_ptr<CView>> m_views;
  std::vector<CStatusBar*> m_bars;
  CView* m_pActiveView = nullptr;
};

using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;

// One document and one frame at a time.
class CSingleDocTemplate {
 public:
  CSingleDocTemplate(UINT resourceId, std::string documentString, DocumentFactory document,
                     FrameFactory frame, ViewFactory firstView);
  ~CSingleDocTemplate();

  UINT GetResourceId() const { return m_nResourceId; }
  const std::string& GetDocString() const { return m_documentString; }
  CDocument* GetDocument() const { return m_document.get(); }
  CFrameWnd* GetFrame() const { return m_frame.get(); }

  // Builds the document (its constructor does its start), then the frame with its views.
  // Null, with nothing left half built, when one of them fails.
  CDocument* OpenDocumentFile(const std::string& title);
  // Destroys the frame, then the document.
  void CloseDocument();

 private:
  UINT m_nResourceId;
  std::string m_documentString;
  DocumentFactory m_newDocument;
  FrameFactory m_newFrame;
  ViewFactory m_newView;
  std::unique_ptr<CDocument> m_document;
  std::unique_ptr<CFrameWnd> m_frame;
};

class CWinApp : public CObject {
 public:
  explicit CWinApp(std::string appName);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  // The application's command map: TRUE when it handled the command id.
  virtual BOOL OnCmdMsg(UINT id) { return FALSE; }

  const std::string& AppName() const { return m_appName; }
  // The main window: the template's frame once created.
  CWnd* m_pMainWnd = nullptr;

  // Per-user settings live under HKCU "Software\<key>\<application name>".
  void SetRegistryKey(const std::string& key);
  const std::string& GetProfileKey() const { return m_profileKey; }
  // Reads the recent-file list (up to maxRecent entries "File1".."FileN" under
  // "Recent File List").
  void LoadStdProfileSettings(UINT maxRecent);
  const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }

  void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
  CSingleDocTemplate* GetDocTemplate() const { return m_docTemplate.get(); }

  // The New command: the template's document, frame and views; the frame becomes the main
  // window.
  BOOL OnFileNew();
  // Closes the document (frame first) if one is open.
  void CloseAllDocuments();

  // The exit code that ended the message loop (ui::QuitApplication).
  int QuitCode() const { return m_nQuitCode; }
  void SetQuitCode(int code) { m_nQuitCode = code; }

 private:
  std::string m_appName;
  std::string m_profileKey;
  std::vector<std::string> m_recentFiles;
  std::unique_ptr<CSingleDocTemplate> m_docTemplate;
  int m_nQuitCode = 0;
};

// The application object (the one constructed last and still alive).
CWinApp* AfxGetApp();

namespace ui {
// Ends the application's message loop with the exit code (GUI thread).
void QuitApplication(int exitCode);
// The program's main: a Qt application, InitInstance, the message loop while the main window
// lives, ExitInstance (also after a failed InitInstance). Returns the exit code.
int RunApplication(CWinApp& app, int argc, char** argv);
// The same for an application object inside a program that already has its Qt application
// (tests): InitInstance, loop, ExitInstance.
int RunApplicationInProcess(CWinApp& app);
}  // namespace ui
