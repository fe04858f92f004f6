/*
 * A Qt frame widget turns mouse, key and resize events into calls on its CLampWnd, which holds the
 * lamp's kind, value, icon id and mark. The card changes little by itself: it posts messages
 * carrying its index to the view, and selections, focus commands and typed keys to the main
 * window. Icon and mark changes end in Repaint, which works the colours out again from the stored
 * fields. Create has to come before the texts are set, since without a widget the text setters do
 * nothing and the getters return empty strings.
 */
#include "windows/blf/lamp_wnd.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "console/messages.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/blf/blf_lamps.h"
#include "windows/blf/lamp_commands.h"
#include "windows/blf/view_blf.h"
#include "windows/calllist/call_list_ctrl.h"

namespace {

// The rows placed in OnSize, at 1, 19 and 37, are this height plus a gap of two pixels.
constexpr int kLineHeight = 16;
constexpr int kThinFrame = 1;
// This border is also the area where a press starts a resize, so its width decides how easy it is
// to grab.
constexpr int kSizingFrame = 3;
constexpr UINT kMouseMenuVariant = 0xF093;

// The frame's focus commands for F2 to F6.
constexpr std::pair<int, UINT> kFocusKeys[] = {{Qt::Key_F2, 32780},
                                               {Qt::Key_F3, 32781},
                                               {Qt::Key_F4, 32782},
                                               {Qt::Key_F5, 32797},
                                               {Qt::Key_F6, 32798}};
// Qt keys and the Windows virtual key codes the main window receives for them; both Enter keys
// become 0x0D.
constexpr std::pair<int, WPARAM> kFrameKeys[] = {
    {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},  {Qt::Key_Delete, 0x2E},
    {Qt::Key_Insert, 0x2D}, {Qt::Key_Hangul, 0x15}, {Qt::Key_Hangul_Hanja, 0xE5}};
constexpr std::pair<int, WPARAM> kArrowKeys[] = {
    {Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39}, {Qt::Key_Down, 40}};

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The background shows only because MakeLabel turns on autoFillBackground for the label.
void Paint(QLabel* label, const CLampColours& colours) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, ColourOf(colours.back));
  palette.setColor(QPalette::WindowText, ColourOf(colours.text));
  label->setPalette(palette);
}

}  // namespace

// The lower text starts 37 pixels down, and the height must exceed 37 plus the lines. A client
// height of 134 gives six lines (37 + 96 = 133), 133 gives five, and a card too low for two still
// gets one. The tallest sizable card, 140 less two borders of 3, is exactly 134.
int LampLowerTextHeight(int clientHeight) {
  for (int lines = 6; lines > 1; --lines)
    if (clientHeight > 37 + lines * kLineHeight) return lines * kLineHeight;
  return kLineHeight;
}

// Width has no upper limit: 30 by 200 becomes 45 by 140.
void ClampLampSize(int* width, int* height) {
  *width = std::max(*width, LAMP_MIN_WIDTH);
  *height = std::clamp(*height, LAMP_MIN_HEIGHT, LAMP_MAX_HEIGHT);
}

std::string JoinLampInfoLines(const std::string& stationMessage, const std::string& forward,
                              const std::string& voiceMail, const std::string& note) {
  std::string text;
  for (const std::string* part : {&stationMessage, &forward, &voiceMail, &note}) {
    if (part->empty()) continue;
    // The separator goes in only before a later part, so an empty part leaves no blank line: "A",
    // "", "B", "" gives "A\nB".
    if (!text.empty()) text += "\n";
    text += *part;
  }
  return text;
}

// The card's widget: a white frame with the four statics; mouse and keys go to the card.
class CLampWidget : public QFrame {
 public:
  CLampWidget(CLampWnd& card, QWidget* parent) : QFrame(parent), m_card(card) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // The template is read once here, so the border keeps this width for the widget's life.
    setLineWidth(card.IsSizable() ? kSizingFrame : kThinFrame);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFocusPolicy(Qt::StrongFocus);
    icon = MakeLabel(IDC_LAMP_ICON);
    number = MakeLabel(IDC_LAMP_NUMBER);
    name = MakeLabel(IDC_LAMP_NAME);
    lower = MakeLabel(IDC_LAMP_LOWER);
    // Top alignment keeps a short text on the first line when the label is several lines high.
    lower->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The labels are children of the frame and inherit this font.
    QFont arial(QStringLiteral("Arial"), 9);
    setFont(arial);
  }

  QLabel* icon;
  QLabel* number;
  QLabel* name;
  QLabel* lower;

 protected:
  // The size passed on leaves out the border, so OnSize works with the same client size for thin
  // and thick frames.
  void resizeEvent(QResizeEvent*) override {
    m_card.OnSize(contentsRect().width(), contentsRect().height());
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    // A press on the border does not select the card; on a sizable card the left button starts a
    // drag there.
    if (!contentsRect().contains(at)) {
      if (event->button() == Qt::LeftButton && m_card.IsSizable()) {
        // This call records m_startSize, which the moves that follow add to.
        m_card.OnNcLButtonDown();
        m_dragFrom = event->globalPosition().toPoint();
        m_dragging = true;
      }
      return;
    }
    if (event->button() == Qt::LeftButton) m_card.OnLButtonDown();
    if (event->button() == Qt::RightButton) m_card.OnRButtonDown();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!m_dragging) return;
    // The distance is measured from the press in global coordinates and added to the starting
    // size, so clamping on the way leaves no error and a shift of the card does not matter. From
    // 110 by 42, a pointer 20 right and 10 down gives 130 by 52.
    const QPoint delta = event->globalPosition().toPoint() - m_dragFrom;
    int width = m_startSize.width() + delta.x();
    int height = m_startSize.height() + delta.y();
    ClampLampSize(&width, &height);
    resize(width, height);
    m_card.OnSizing(width, height);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release that ends a drag is not a click and must not reach OnLButtonUp, which may take
    // the focus.
    if (m_dragging) {
      m_dragging = false;
      return;
    }
    if (event->button() == Qt::LeftButton) m_card.OnLButtonUp();
  }
  // Qt delivers the first press of a double click as an ordinary press, so the card has been
  // chosen by the time this runs.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) m_card.OnLButtonDblClk();
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    m_card.OnContextMenu(event->globalPos());
  }
  void keyPressEvent(QKeyEvent* event) override {
    // A key the card does not take goes to the base class, which leaves it for the parent widget.
    if (!m_card.ForwardKeyPress(*event)) QFrame::keyPressEvent(event);
  }

 private:
  friend class CLampWnd;
  QLabel* MakeLabel(UINT id) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("control-%1").arg(id));
    label->setAutoFillBackground(true);
    // Without this the labels, which cover most of the card, would be the targets of the mouse
    // events.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
  }

  CLampWnd& m_card;
  bool m_dragging = false;
  QPoint m_dragFrom;
  // Written by CLampWnd::OnNcLButtonDown, hence the friend declaration.
  QSize m_startSize;
};

CLampWnd::CLampWnd(UINT templateId, int index, CViewBLF& owner)
    : m_nTemplate(templateId),
      m_nIndex(index),
      m_view(owner),
      m_nIconId(LampCardIconId(LAMP_IDLE)) {}

// The widget holds a reference to this card, so the window is taken down before the card's fields
// go.
CLampWnd::~CLampWnd() { DestroyWindow(); }

BOOL CLampWnd::Create(QWidget* parent) {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  auto* widget = new CLampWidget(*this, parent);
  widget->setObjectName(QStringLiteral("lamp-%1").arg(m_nIndex));
  // The widget must be attached before SetStateIcon and OnSize, which reach it through Widget().
  AttachWidget(widget);
  // The index stands in as the number until SetLamp gives the real one.
  widget->number->setText(QString::number(m_nIndex));
  widget->resize(m_view.CardWidth(), m_view.CardHeight());
  SetStateIcon(m_nIconId);
  return TRUE;
}

// Null until Create has attached the widget; the cast relies on Create attaching a CLampWidget.
CLampWidget* CLampWnd::Widget() const { return static_cast<CLampWidget*>(GetWidget()); }

void CLampWnd::OnSize(int width, int height) {
  CLampWidget* widget = Widget();
  if (!widget) return;
  const QPoint origin = widget->contentsRect().topLeft();
  widget->icon->setGeometry(origin.x() + 1, origin.y() + 1, 16, 16);
  // The number begins right of the 16 pixel icon and ends one pixel short of the client edge: with
  // a width of 108 it runs from 19 to 107.
  widget->number->setGeometry(origin.x() + 19, origin.y() + 1, width - 20, kLineHeight);
  widget->name->setGeometry(origin.x() + 1, origin.y() + 19, width - 2, kLineHeight);
  widget->lower->setGeometry(origin.x() + 1, origin.y() + 37, width - 2,
                             LampLowerTextHeight(height));
}

void CLampWnd::SetLamp(const std::string& number, const std::string& name, const std::string& lower,
                       UINT iconId) {
  if (CLampWidget* widget = Widget()) {
    widget->number->setText(Text(number));
    widget->name->setText(Text(name));
    widget->lower->setText(Text(lower));
  }
  // This runs even without a widget, so the icon id is stored for Create to show.
  SetStateIcon(iconId);
}

// The icon id is also the card's only record of its state: NumberColours turns it back into a
// LampState. It therefore has to be a card icon id, such as 284 for HOLD; a list icon id gives no
// state.
void CLampWnd::SetStateIcon(UINT iconId) {
  m_nIconId = iconId;
  if (CLampWidget* widget = Widget()) widget->icon->setPixmap(LampIcon(iconId));
  Repaint();
}

void CLampWnd::SetNameText(const std::string& text) {
  if (CLampWidget* widget = Widget()) widget->name->setText(Text(text));
}

void CLampWnd::SetLowerText(const std::string& text) {
  if (CLampWidget* widget = Widget()) widget->lower->setText(Text(text));
}

void CLampWnd::SetInfoLines(const std::string& stationMessage, const std::string& forward,
                            const std::string& voiceMail, const std::string& note) {
  SetLowerText(JoinLampInfoLines(stationMessage, forward, voiceMail, note));
}

// The text comes back trimmed, so it can differ from what was set.
std::string CLampWnd::GetNumberText() const {
  return Widget() ? Widget()->number->text().trimmed().toStdString() : std::string();
}

std::string CLampWnd::GetNameText() const {
  return Widget() ? Widget()->name->text().trimmed().toStdString() : std::string();
}

std::string CLampWnd::GetLowerText() const {
  return Widget() ? Widget()->lower->text().trimmed().toStdString() : std::string();
}

BOOL CLampWnd::IsPtInClientRect(const QPoint& screenPoint) const {
  CLampWidget* widget = Widget();
  if (!widget) return FALSE;
  // The border is left out, so a point on it does not count as inside.
  const QRect client = widget->contentsRect().translated(widget->mapToGlobal(QPoint(0, 0)));
  // QRect's right and bottom are the last pixels inside; adding one logs them as Windows
  // rectangles have them, just outside.
  TraceLog(
      "[CLampWnd::IsPtInClientRect] (left, top, right, bottom) = (%d, %d, %d, %d) : (x, y) = (%d, "
      "%d)",
      client.left(), client.top(), client.right() + 1, client.bottom() + 1, screenPoint.x(),
      screenPoint.y());
  return client.contains(screenPoint);
}

// Kind and value feed the colours, but SetLampKind and SetLampValue do not repaint. Set them
// before SetLamp or SetStateIcon, or the card keeps its old colours until the next repaint.
CLampColours CLampWnd::NumberColours() const {
  return m_view.CardColours(m_bMarked, m_nLampKind == BLF_LAMP_LINE, LampStateOfValue(m_nIconId),
                            m_nLampValue);
}

void CLampWnd::Repaint() {
  CLampWidget* widget = Widget();
  if (!widget) return;
  const CLampColours colours = NumberColours();
  Paint(widget->icon, colours);
  Paint(widget->number, colours);
  // Name and lower text keep the shared colours whatever the state or mark.
  const CLampColours shared{LAMP_SHARED_BACK, LAMP_RGB_BLACK};
  Paint(widget->name, shared);
  Paint(widget->lower, shared);
}

LRESULT CLampWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A zero wParam clears the mark, which nothing else in this class does. No selection is reported
  // back, so the sender gets no echo.
  if (message == WMUSER_SELECT_LAMP) {
    m_bMarked = wParam != 0;
    Repaint();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// lParam carries the index the card has at the time of posting, which is how the view knows the
// sender.
void CLampWnd::PostToView(UINT message, WPARAM wParam) {
  m_view.PostMessage(message, wParam, m_nIndex);
}

void CLampWnd::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  // With no main window the message is dropped.
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}

bool CLampWnd::Choose() {
  if (m_bMarked) return false;
  // The mark is set at once, before the posted messages are handled, so a second press in between
  // reports nothing. The main window gets the lamp's kind and value, the view the card's index.
  m_bMarked = true;
  Repaint();
  PostToMainWindow(WMUSER_LAMP_SELECTED, m_nLampKind, static_cast<LPARAM>(m_nLampValue));
  PostToView(WMUSER_LAMP_SELECTED, 0);
  return true;
}

void CLampWnd::OnLButtonDown() {
  if (Choose())
    TraceLog("[CLampWnd::OnLButtonDown] - Sent WMUSER_LAMP_SELECTED to DevID[%d], Index[%d]",
             static_cast<int>(m_nLampValue), m_nIndex);
}

void CLampWnd::OnRButtonDown() {
  if (Choose())
    TraceLog("[CLampWnd::OnRButtonDown] sent WMUSER_LAMP_SELECTED to DevID[%d], Index[%d]",
             static_cast<int>(m_nLampValue), m_nIndex);
  else
    TraceLog("[CLampWnd::OnRButtonDown] Do not anything");
}

void CLampWnd::OnLButtonUp() {
  BYTE kind = BLF_NO_LAMP;
  DWORD value = 0;
  m_view.GetSelectedLamp(&kind, &value);
  // Focus is taken on release, and only if the view's selected lamp has both this card's kind and
  // its value.
  if (kind == m_nLampKind && value == m_nLampValue && Widget()) Widget()->setFocus();
}

void CLampWnd::OnNcLButtonDown() {
  TraceLog("CLampWnd::OnNcLButtonDown");
  if (CLampWidget* widget = Widget()) {
    // The size is kept twice: here for OnSizing to compare with, and in the widget as the base for
    // the drag.
    m_nDragWidth = widget->width();
    m_nDragHeight = widget->height();
    widget->m_startSize = widget->size();
  }
}

void CLampWnd::OnSizing(int width, int height) {
  // A press on the border that does not change the size posts nothing. The message carries the
  // whole window size, border included.
  if (width != m_nDragWidth || height != m_nDragHeight)
    m_view.PostMessage(WMUSER_LAMP_SIZE, static_cast<WPARAM>(width), height);
}

void CLampWnd::OnLButtonDblClk() {
  ILampActions& actions = m_view.LampActions();
  const CLampTarget target = m_view.TargetOfCard(m_nIndex);
  if (target.IsSpeedDial())
    TraceLog("[CLampWnd::OnLButtonDblClk()] --> the current lamp type is SPEED DIAL Type");
  // Dialling, pickup and transfer go through the view as posted messages, while setting up and
  // completing a transfer call the actions directly.
  switch (ChooseDefaultAction(target, actions)) {
    case LampDefault::Dial: PostToView(WMUSER_BLF_DIAL); break;
    case LampDefault::PickUp: PostToView(WMUSER_BLF_PICKUP); break;
    case LampDefault::Transfer: PostToView(WMUSER_BLF_XFER); break;
    case LampDefault::SetupTransfer: actions.SetupTransfer(target.line, std::string()); break;
    case LampDefault::CompleteTransfer: actions.CompleteTransfer(1); break;
    case LampDefault::None:
      TraceLog("[CLampWnd::OnLButtonDblClk()] --> No matched action. Just ignored");
      break;
  }
}

void CLampWnd::OnContextMenu(const QPoint& screenPoint) {
  const CLampMenu menu =
      BuildCardMenu(m_view.MenuState(), m_view.TargetOfCard(m_nIndex), m_view.LampActions());
  // A result of zero runs no command.
  if (const UINT chosen = TrackLampMenu(menu, screenPoint, Widget())) RunCommand(chosen);
}

// Commands with a card message are posted with the card's index, so the view acts on this card
// rather than on its selection.
void CLampWnd::RunCommand(UINT id) {
  switch (id) {
    case ID_BLF_DIAL: PostToView(WMUSER_BLF_DIAL); return;
    case ID_BLF_PICKUP: PostToView(WMUSER_BLF_PICKUP); return;
    case ID_BLF_XFER: PostToView(WMUSER_BLF_XFER); return;
    case ID_BLF_DND: PostToView(WMUSER_BLF_DND); return;
    case ID_BLF_FORWARD: PostToView(WMUSER_BLF_FORWARD); return;
    case ID_BLF_EDIT: PostToView(WMUSER_BLF_EDIT); return;
    case ID_BLF_REFRESH: PostToView(WMUSER_BLF_REFRESH); return;
    case ID_BLF_DEALLOCATE: PostToView(WMUSER_BLF_DEALLOCATE); return;
    case ID_BLF_DELETE: {
      const std::string question =
          FormatStringArg(ui::LoadString(IDS_BLF_DELETE_CONFIRM), GetNumberText());
      // The delete message is posted only after Yes; the number in the question is the one shown
      // on the card.
      if (MessageBox(GetSafeHwnd(), question, ui::LoadString(IDS_APP_TITLE),
                     MB_YESNO | MB_ICONQUESTION) == IDYES)
        PostToView(WMUSER_BLF_DELETE);
      return;
    }
    default:
      // The commands without a card message are the view's, the card's owner. Posted: a view
      // command may rebuild the cards, this one too.
      m_view.PostMessage(WM_COMMAND, id, 0);
      return;
  }
}

void CLampWnd::OnSysCommand(UINT command) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF093 is
  // handled as SC_MOUSEMENU, 0xF090.
  switch (command & 0xFFF0) {
    case SC_SIZE: TraceLog("[CLampWnd::OnSysCommand] SC_SIZE"); return;
    case SC_NEXTWINDOW: TraceLog("[CLampWnd::OnSysCommand] SC_NEXTWINDOW"); return;
    case SC_PREVWINDOW: TraceLog("[CLampWnd::OnSysCommand] SC_PREVWINDOW"); return;
    case SC_CLOSE:
      // The card does not close itself; it only tells the view.
      PostToView(WMUSER_LAMP_CLOSED);
      TraceLog("[CLampWnd::OnSysCommand] sent WMUSER_LAMP_CLOSED to Index[%d]", m_nIndex);
      return;
    case SC_MOVE:
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_RESTORE:
    case SC_VSCROLL:
    case SC_HSCROLL:
    case SC_MOUSEMENU:
    case SC_KEYMENU:
    case SC_HOTKEY:
      // This compares the unmasked command, since the mask has removed the 3 that tells it from
      // SC_MOUSEMENU.
      if (command == kMouseMenuVariant) TraceLog("[CLampWnd::OnSysCommand] 0xF093");
      return;
    default: TraceLog("[CLampWnd::OnSysCommand] None above: %X", command); return;
  }
}

// Named keys are tested before the text, so Enter or Delete goes out as a key code and not as a
// character. False leaves the key to the caller.
bool CLampWnd::PreTranslateKey(int qtKey, const std::string& text, UINT) {
  for (const auto& [key, command] : kFocusKeys) {
    if (qtKey != key) continue;
    PostToMainWindow(WM_COMMAND, command, 0);
    return true;
  }
  for (const auto& [key, virtualKey] : kFrameKeys) {
    if (qtKey != key) continue;
    PostToMainWindow(WMUSER_VIRTUAL_KEY, virtualKey, 1);
    return true;
  }
  for (const auto& [key, virtualKey] : kArrowKeys) {
    if (qtKey != key) continue;
    // The codes 37 to 40 are VK_LEFT to VK_DOWN, the form CLampGrid::Arrow expects.
    PostToView(WMUSER_LAMP_ARROW, virtualKey);
    return true;
  }
  // Escape is taken but sends nothing, so it goes no further.
  if (qtKey == Qt::Key_Escape) return true;
  const QString typed = QString::fromStdString(text);
  // Only the first character is tested; text that starts with a control character is not taken.
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  TraceLog("[CLampWnd::PreTranslateMessage] - WM_CHAR");
  // One message goes out for each UTF-16 unit, in typing order: "ab" is posted as 97, then 98.
  for (QChar character : typed) PostToMainWindow(WMUSER_CHAR, character.unicode(), 1);
  return true;
}
