/*
 * Shows one page at a time in a text browser and blinks its marked text. Help pages, the blank
 * page and the message file all go through Navigate, which records the address, loads the page and
 * starts or stops the blink timer. A received message is added to the marquee, written to the file
 * and then shown from there. Keys reach PreTranslateKey before the browser, and the first update
 * posts a task that starts call processing.
 */
#include "windows/infoboard/view_infoboard.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <cerrno>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"
#include "ui/message_loop.h"
#include "win/registry.h"
#include "windows/calllist/pane_keys.h"
#include "windows/frame/frame_engine.h"

namespace {

constexpr const char* kViewName = "[CInfoBoardView::PreTranslateMessage]";
constexpr const char* kBlinkAnchor = "blink";

std::string Trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

// A text of ORLEN_MAX_TEXT bytes or more is dropped whole, not cut, and the caller then gets an
// empty string.
std::string ReadImText(const char* value) {
  std::string text;
  win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_IM_KEY, value, &text);
  return text.size() < ORLEN_MAX_TEXT ? Trimmed(text) : std::string();
}

bool IsBlinking(const QTextCharFormat& format) {
  return format.anchorNames().contains(QString::fromLatin1(kBlinkAnchor));
}

// The board's browser: keys go through the view's filter first.
class CInfoBrowser : public QTextBrowser {
 public:
  explicit CInfoBrowser(CInfoBoardView& view) : m_view(view) {
    // A clicked link does not load its page by itself, which would bypass Navigate and leave
    // m_strAddress and the blink timer behind.
    setOpenLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!m_view.PreTranslateKey(PaneVirtualKey(event->key()), event->text().toStdString()))
      QTextBrowser::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QTextBrowser::focusInEvent(event);
    m_view.OnSetFocus();
  }

 private:
  CInfoBoardView& m_view;
};

}  // namespace

std::string InfoPageAddress(UINT pageId) { return "qrc:/html/" + std::to_string(pageId) + ".html"; }

CInfoBoardView::CInfoBoardView() : CConsolePane(ConsoleView::InfoBoard) {
  m_strMessageFile = ReadImText("Msg File");
  m_strBackground = ReadImText("Bg File");
  m_bMessagesOn = ReadOptionDword(OPT_INFO_MESSAGE) != 0;
  m_marquee.SetLimit(static_cast<int>(ReadOptionDword(OPT_INFO_MSG_COUNT)));
}

CInfoBoardView::~CInfoBoardView() { DestroyWindow(); }

BOOL CInfoBoardView::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBrowser = new CInfoBrowser(*this);
  m_pBrowser->setObjectName(QStringLiteral("pane-%1").arg(IDD_INFOBOARD));
  AttachWidget(m_pBrowser);
  return TRUE;
}

void CInfoBoardView::Navigate(const std::string& address) {
  m_strAddress = address;
  // The QPointer is null before Create and again once the widget is gone; the address is recorded
  // even then.
  if (!m_pBrowser) return;
  m_pBrowser->setSource(QUrl(QString::fromStdString(address)));
  // Every page starts with its heading shown; the timer runs only while something blinks.
  m_bBlinkShown = true;
  // The count has to follow setSource, since it walks the document that call leaves in the
  // browser.
  if (BlinkingFragments() > 0)
    SetTimer(IDT_INFO_BLINK, INFO_BLINK_MS);
  else
    KillTimer(IDT_INFO_BLINK);
}

int CInfoBoardView::BlinkingFragments() const {
  if (!m_pBrowser) return 0;
  int count = 0;
  for (QTextBlock block = m_pBrowser->document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (IsBlinking(it.fragment().charFormat())) ++count;
  return count;
}

void CInfoBoardView::ShowBlink(bool shown) {
  m_bBlinkShown = shown;
  QTextDocument* document = m_pBrowser ? m_pBrowser->document() : nullptr;
  if (!document) return;
  // The pages' text colour, or nothing drawn at all.
  const QBrush brush = shown ? QBrush(QColor(0xF1, 0xEB, 0xAD)) : QBrush(Qt::transparent);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!IsBlinking(fragment.charFormat())) continue;
      QTextCursor cursor(document);
      cursor.setPosition(fragment.position());
      // A fragment at position 12 with length 5 is selected from 12 to 17.
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      QTextCharFormat format;
      // Only the foreground is merged, so the anchor name survives and the next tick finds the
      // fragment again. Transparent text still takes its space, so the page does not shift.
      format.setForeground(brush);
      cursor.mergeCharFormat(format);
    }
  }
}

void CInfoBoardView::OnTimer(UINT_PTR id) {
  if (id == IDT_INFO_BLINK) ShowBlink(!m_bBlinkShown);
}

void CInfoBoardView::OnShowPage(UINT pageId) { Navigate(InfoPageAddress(pageId)); }

void CInfoBoardView::OnInitialUpdate() {
  CConsolePane::OnInitialUpdate();
  OnShowPage(IDR_INFO_BLANK);
  TraceLog("html = %s, txt = %s", m_strAddress.c_str(), m_strMessageFile.c_str());
  // The board is made first, so its first update is queued before the others': the start
  // waits behind them.
  const HWND hwnd = GetSafeHwnd();
  // The task holds the handle, not the this pointer, because the view may be destroyed before the
  // task runs; a lookup that gives no board ends the task.
  ui::PostToGuiThread([hwnd] {
    auto* board = dynamic_cast<CInfoBoardView*>(FromHandle(hwnd));
    if (!board) return;
    if (auto* engine = dynamic_cast<IFrameEngine*>(board->CView::GetDocument()))
      engine->StartCallProcessing();
    if (IConsoleFrame* frame = GetMainFrame()) {
      frame->PostMessage(WMUSER_RESTORE_FRAME, 0, 0);
      frame->PostMessage(WMUSER_UPDATE_STATUSBAR, ID_INDICATOR_AVAIL, 1);
    }
    TraceLog("[CInfoBoardView::OnInitialUpdate] set allviewinited true");
  });
}

void CInfoBoardView::OnMessageReceived(const std::string& text) {
  if (!m_bMessagesOn) return;
  // The message is kept before the path is checked, so one that could not be written still appears
  // with the next successful write, if the limit has not pushed it out.
  m_marquee.Add(text);
  // An empty path is read again with each message, so a setting made after start-up is picked up.
  if (m_strMessageFile.empty()) m_strMessageFile = ReadImText("Msg File");
  if (m_strMessageFile.empty()) {
    TraceLog("[CInfoBoardView::OnMessageReceived] path is null");
    return;
  }
  if (!m_marquee.Write(m_strMessageFile, m_strBackground)) {
    TraceLog("Can't open file %s, error = %u", m_strMessageFile.c_str(),
             static_cast<unsigned>(errno));
    return;
  }
  Navigate(QUrl::fromLocalFile(QString::fromStdString(m_strMessageFile)).toString().toStdString());
}

void CInfoBoardView::LoadOptions(BOOL help) {
  m_bMessagesOn = ReadOptionDword(OPT_INFO_MESSAGE) != 0;
  // The current page stays only when both messages and help are on.
  if (!m_bMessagesOn || !help) OnShowPage(IDR_INFO_BLANK);
  // A new limit trims nothing yet; the next Add does.
  m_marquee.SetLimit(static_cast<int>(ReadOptionDword(OPT_INFO_MSG_COUNT)));
}

bool CInfoBoardView::PreTranslateKey(WPARAM vk, const std::string& text) {
  // This clears the view but not m_marquee, so the next message shows the older ones again beside
  // it.
  if (vk == PANE_VK_DELETE) {
    OnShowPage(IDR_INFO_BLANK);
    return true;
  }
  return PostPaneKey(kViewName, vk, text);
}

void CInfoBoardView::OnSetFocus() {
  TraceLog("[CInfoBoardView::OnSetFocus] posted WMUSER_FOCUSED");
  PostToMainFrame(WMUSER_FOCUSED, 0, 0);
}

LRESULT CInfoBoardView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMUSER_INFO_PAGE) {
    OnShowPage(static_cast<UINT>(wParam));
    return 0;
  }
  if (message == WM_COMMAND && (wParam & 0xFFFF) == ID_VIEW_CLEAR_INFOBOARD) {
    OnClearInfoView();
    return 0;
  }
  return CConsolePane::WindowProc(message, wParam, lParam);
}
