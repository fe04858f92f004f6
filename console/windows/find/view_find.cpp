/*
 * Puts the find bar on screen and ties its widgets to CFindBar, the document and the main window.
 * Typing passes through OnFindTextChange, which selects a radio, sets the sort order and posts the
 * filter; the Find button and the Enter key lead to a search in the document. Keys are first
 * sorted by FilterFindKey, and those meant for the frame are posted to the main window. The radio
 * exists both in CFindBar and as a checked button, so code that changes it goes through
 * SelectRadio. Create must run before OnInitialUpdate, which places the controls it made.
 */
#include "windows/find/view_find.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "console/messages.h"
#include "console/trace_log.h"
#include "ui/message_loop.h"
#include "ui/strings.h"
#include "windows/calllist/call_list_ctrl.h"
#include "windows/frame/focus_keys_filter.h"

namespace {

constexpr int kTitleBottom = 25;
constexpr int kTextBottom = 20;
constexpr int kControlTop = 31;
constexpr int kControlHeight = 19;

struct RadioPlace {
  UINT id;
  const char* label;
  int x;
};
constexpr RadioPlace kRadios[] = {
    {IDC_RADIO_TELNO, "Tel No.", 24}, {IDC_RADIO_NAME, "Name", 124}, {IDC_RADIO_NOTE, "Note", 224}};

}  // namespace

// The bar's widget: the title strip with its focus frame above the controls.
class CFindBody : public QWidget {
 public:
  // StrongFocus lets the bar itself take the focus by click or Tab, not just its controls.
  explicit CFindBody(CViewFind& view) : m_view(view) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width();
    auto* document = dynamic_cast<ICallViewDocument*>(m_view.CView::GetDocument());
    const QColor back = DocumentColour(document, ConsoleColour::TitleBk);
    // A QRect built from two points includes both corners, so the strip covers rows 1 to 24 and
    // the frame below runs along its outermost pixels.
    painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, kTitleBottom - 1)), back);
    painter.setPen(DocumentColour(document, ConsoleColour::TitleText));
    const QFontMetrics metrics = painter.fontMetrics();
    // drawText places text by its baseline; taking off the descent puts the lowest strokes at
    // kTextBottom.
    const int baseline = kTextBottom - metrics.descent();
    const QString key = QString::fromStdString(ui::LoadString(IDS_FIND_KEY));
    const QString title = QString::fromStdString(ui::LoadString(IDS_FIND_TITLE));
    painter.drawText(3, baseline, key);
    painter.drawText(w / 2 - metrics.horizontalAdvance(title) / 2, baseline, title);
    // Without the focus the frame is drawn in the strip's own colour, which makes it disappear.
    painter.setPen(m_view.HasFocusFrame() ? DocumentColour(document, ConsoleColour::TitleFs)
                                          : back);
    painter.drawPolyline(
        QPolygon({QPoint(1, 1), QPoint(w - 2, 1), QPoint(w - 2, 24), QPoint(1, 24), QPoint(1, 1)}));
    m_paintedWidth = w;
  }
  // The centred title and the frame depend on the width alone, so a change of height asks for no
  // repaint.
  void resizeEvent(QResizeEvent*) override {
    if (width() != m_paintedWidth) update();
  }

 private:
  CViewFind& m_view;
  int m_paintedWidth = -1;
};

CViewFind::CViewFind() : CConsolePane(ConsoleView::Find) {}

CViewFind::~CViewFind() { DestroyWindow(); }

BOOL CViewFind::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBody = new CFindBody(*this);
  m_pBody->setObjectName(QStringLiteral("pane-%1").arg(IDD_FIND));
  // The hook gets both callbacks once; each control created below must be passed to Watch as well.
  auto* hook = new CPaneKeyHook(
      m_pBody, [this](int qtKey, const std::string& text) { return PreTranslateKey(qtKey, text); },
      [this] { OnSetFocus(); });
  m_pRadios = new QButtonGroup(m_pBody);
  for (const RadioPlace& place : kRadios) {
    auto* radio = new QRadioButton(QString::fromLatin1(place.label), m_pBody);
    // The control ID doubles as the button's ID in the group, so idClicked delivers a value that
    // SetRadio takes directly.
    m_pRadios->addButton(radio, static_cast<int>(place.id));
    hook->Watch(radio);
  }
  m_pEdit = new QLineEdit(m_pBody);
  m_pEdit->setMaxLength(FIND_TEXT_MAX);
  hook->Watch(m_pEdit);
  m_pFindButton = new QPushButton(QStringLiteral("Find"), m_pBody);
  // Its pictures: normal, pressed, focused and disabled, the word drawn over them.
  m_pFindButton->setStyleSheet(QStringLiteral(
      "QPushButton { border-image: url(:/pictures/377.svg); padding-left: 12px; }"
      "QPushButton:focus { border-image: url(:/pictures/379.svg); }"
      "QPushButton:pressed { border-image: url(:/pictures/376.svg); }"
      "QPushButton:disabled { border-image: url(:/pictures/378.svg); color: #a0a0a0; }"));
  hook->Watch(m_pFindButton);
  // With the body as context object, Qt drops these connections when the body is destroyed, and
  // the lambdas cannot run after that.
  QObject::connect(m_pFindButton, &QPushButton::clicked, m_pBody, [this] { Find(); });
  QObject::connect(m_pRadios, &QButtonGroup::idClicked, m_pBody,
                   [this](int id) { m_bar.SetRadio(static_cast<UINT>(id)); });
  // textChanged also reports changes made by code, so clear() and insert() run the live filter
  // unless signals are blocked.
  QObject::connect(m_pEdit, &QLineEdit::textChanged, m_pBody, [this] { OnFindTextChange(); });
  AttachWidget(m_pBody);
  return TRUE;
}

void CViewFind::OnInitialUpdate() {
  TraceLog("[CViewFind::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  for (const RadioPlace& place : kRadios)
    m_pRadios->button(static_cast<int>(place.id))
        ->setGeometry(place.x, kControlTop, 100, kControlHeight);
  m_pEdit->setGeometry(324, kControlTop, 200, kControlHeight);
  m_pFindButton->setGeometry(536, kControlTop, 81, kControlHeight);
  SelectRadio(IDC_RADIO_NAME);
}

LRESULT CViewFind::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_F5: OnF5(); return 0;
    case WMUSER_CHAR: OnUserChar(wParam); return 0;
    case WMUSER_VIRTUAL_KEY: OnUserVirtualKey(wParam); return 0;
    case WMUSER_SET_FOCUS: SetFocusFrame(true); return 0;
    case WMUSER_KILL_FOCUS:
      TraceLog("CViewFind::OnUserKillFocus");
      SetFocusFrame(false);
      return 0;
    default: return CConsolePane::WindowProc(message, wParam, lParam);
  }
}

// Clearing an edit that held text emits textChanged, so the filter is also turned off in the main
// window unless Note is selected.
void CViewFind::ClearFindText() {
  m_bar.ClearFindText();
  if (m_pEdit) m_pEdit->clear();
}

// An edit with nothing but blanks starts no search, though the stored find text has been emptied
// by then.
void CViewFind::Find() {
  const std::string text = m_bar.Find(m_pEdit ? m_pEdit->text().toStdString() : std::string());
  if (text.empty()) return;
  if (IFindBarDocument* document = FindDocument()) document->FindInBLFView(text, m_bar.GetRadio());
}

// True consumes the key; false leaves it to the focused widget. A radio button or the body itself
// counts as Other, so Enter goes to the frame from there instead of starting a search.
bool CViewFind::PreTranslateKey(int qtKey, const std::string& text) {
  const std::optional<PaneKey> key = PaneKeyOf(qtKey, text);
  if (!key) return false;
  const QWidget* focus = QApplication::focusWidget();
  const FindFocus where = focus == m_pEdit         ? FindFocus::Field
                          : focus == m_pFindButton ? FindFocus::Button
                                                   : FindFocus::Other;
  switch (FilterFindKey(*key, where)) {
    case FindKeyAction::Pass: return false;
    case FindKeyAction::Find: Find(); return true;
    case FindKeyAction::ToFrame:
      PostToMainWindow(key->isChar ? WMUSER_CHAR : WMUSER_VIRTUAL_KEY, key->code, 1);
      return true;
  }
  return false;
}

void CViewFind::OnSetFocus() {
  TraceLog("CViewFind::OnSetFocus");
  PostToMainWindow(WMUSER_FOCUSED, 0, IDD_FIND);
  SetFocusFrame(true);
}

// Returns the bar to Name with an empty field and turns the filter off. The document's sort order
// is not changed here.
void CViewFind::OnF5() {
  m_bar.Reset();
  SelectRadio(IDC_RADIO_NAME);
  if (m_pEdit) {
    // Without the blocker, clearing the edit would run OnFindTextChange and post a second filter
    // message besides the one below.
    const QSignalBlocker quiet(m_pEdit);
    m_pEdit->clear();
  }
  FocusField();
  PostToMainWindow(WMUSER_BLF_FILTER, 0, 0);
}

// The search below still sees the text without the new character. The later insert emits
// textChanged, which brings the filter up to date.
void CViewFind::OnUserChar(WPARAM c) {
  TraceLog("CViewFind::OnUserChar [%c]", static_cast<int>(c));
  // Typed in after this message's search, as a posted character would be.
  const HWND hwnd = GetSafeHwnd();
  // The handle is captured instead of the view, because the view may be gone by the time this
  // runs; the lookup and the cast then give null and the character is dropped.
  ui::PostToGuiThread([hwnd, c] {
    auto* view = dynamic_cast<CViewFind*>(FromHandle(hwnd));
    if (view && view->m_pEdit) view->m_pEdit->insert(QString(QChar(static_cast<char16_t>(c))));
  });
  FocusField();
  Find();
}

void CViewFind::OnUserVirtualKey(WPARAM key) {
  TraceLog("CViewFind::OnUserVirtualKey [%d]", static_cast<int>(key));
  // The composition key itself belongs to the input method, which serves the focused field.
  FocusField();
  Find();
}

// Typing "7" into an empty field selects Tel No., sets sort criterion 0 and posts a filter with
// byName 0 and length 1.
void CViewFind::OnFindTextChange() {
  const std::optional<FindFilter> filter = m_bar.OnFindTextChange(m_pEdit->text().toStdString());
  if (!filter) return;
  // Emptied text carries no radio, so the selection and the sort order stay, while the post below
  // turns the filter off with length 0.
  if (filter->radio) {
    SelectRadio(*filter->radio);
    if (IFindBarDocument* document = FindDocument())
      document->SetSortingCriterion(filter->byName ? 1 : 0);
  }
  PostToMainWindow(WMUSER_BLF_FILTER, filter->byName, filter->length);
}

// The flag is stored even before the body exists; update() then schedules the repaint that shows
// it.
void CViewFind::SetFocusFrame(bool drawn) {
  m_bFocusFrame = drawn;
  if (m_pBody) m_pBody->update();
}

// Setting the check mark from code does not emit idClicked, so the model is set here explicitly.
void CViewFind::SelectRadio(UINT radio) {
  m_bar.SetRadio(radio);
  if (QAbstractButton* button = m_pRadios ? m_pRadios->button(static_cast<int>(radio)) : nullptr)
    button->setChecked(true);
}

void CViewFind::FocusField() {
  if (!m_pEdit) return;
  m_pEdit->setFocus(Qt::OtherFocusReason);
  // No focus event comes while the window is not active: the frame still learns of it.
  if (!m_pEdit->hasFocus()) OnSetFocus();
}

// Null when there is no document or it does not implement the interface; callers test for this and
// skip the document's part.
IFindBarDocument* CViewFind::FindDocument() {
  return dynamic_cast<IFindBarDocument*>(CView::GetDocument());
}

// Without a main frame the message is dropped.
void CViewFind::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}
