/*
 * Puts the button logic on screen: it builds the destination row and the buttons, and carries
 * events between them and CButtonCommands. Clicks, keys, edits and window messages go into
 * m_commands, which answers through the host methods at the end, such as ShowDestination and
 * PostToFrame. Create makes the controls hidden and bare, and OnInitialUpdate then gives them
 * faces, places and captions. Which buttons are shown, the Transfer and Record states and the last
 * width live in m_commands; the widgets are redrawn from them.
 */
#include "windows/buttons/view_buttons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

#include "console/messages.h"
#include "console/trace_log.h"
#include "ui/strings.h"
#include "windows/blf/lamp_state.h"
#include "windows/buttons/button_faces.h"
#include "windows/dialogs/console_dialog.h"

namespace {

constexpr int kRowHeight = 20;
constexpr int kFieldX = 75;

// Translates the Qt keys that the frame wants as virtual keys; 0 means not one of them. The
// keypad's Enter counts as Return.
WPARAM VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Hangul: return 0x15;
    case Qt::Key_Hangul_Hanja: return 0xE5;
    default: return 0;
  }
}

}  // namespace

// The view's widget: the destination row above the buttons; it sees the keys and the focus of
// every control of the view first.
class CButtonsBody : public QWidget {
 public:
  // The body takes the focus itself, so keys reach the view even when no control has it.
  explicit CButtonsBody(CViewButtons& view) : m_view(view) { setFocusPolicy(Qt::StrongFocus); }

  // Routes a control's events through eventFilter before the control handles them.
  void Watch(QWidget* control) { control->installEventFilter(this); }

 protected:
  void resizeEvent(QResizeEvent*) override { m_view.OnSize(width()); }
  void focusInEvent(QFocusEvent*) override { m_view.OnSetFocus(); }
  void keyPressEvent(QKeyEvent* event) override {
    if (!Filter(this, event)) QWidget::keyPressEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Focus is only reported; the event still goes on to the control.
    if (event->type() == QEvent::FocusIn) m_view.OnSetFocus();
    // Returning true keeps a consumed key from the control, which would otherwise act on it a
    // second time.
    if (event->type() == QEvent::KeyPress && Filter(watched, static_cast<QKeyEvent*>(event)))
      return true;
    return QWidget::eventFilter(watched, event);
  }

 private:
  // Tells the view whether the key was aimed at the destination field, where characters are
  // handled differently from those typed on a button.
  bool Filter(QObject* target, QKeyEvent* event) {
    return m_view.PreTranslateKey(event->key(), event->text().toStdString(),
                                  target == m_view.GetDestinationEdit());
  }

  CViewButtons& m_view;
};

// Both constructors only store the references they get, so nothing calls into the view while it is
// still being built.
CViewButtons::CViewButtons()
    : CConsolePane(ConsoleView::Buttons), m_engine(*this), m_commands(m_engine, *this) {}

// Destroyed here, so that the window's end still sees the view and its controls.
CViewButtons::~CViewButtons() { DestroyWindow(); }

BOOL CViewButtons::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBody = new CButtonsBody(*this);
  m_pBody->setObjectName(QStringLiteral("pane-%1").arg(IDD_BUTTONS));
  m_pLabel = new QLabel(QStringLiteral("Destination:"), m_pBody);
  m_pLabel->setObjectName(QString::number(IDC_DESTINATION_LABEL));
  m_pEdit = new QLineEdit(m_pBody);
  m_pEdit->setObjectName(QString::number(IDC_DESTINATION));
  m_pEdit->setMaxLength(DESTINATION_MAX_CHARS);
  // Fires for typing and for TypeIntoField, but not for ShowDestination, which blocks the signal.
  // With the body as context, the connection ends when the body is destroyed.
  QObject::connect(m_pEdit, &QLineEdit::textChanged, m_pBody, [this](const QString& text) {
    m_commands.UpdateDestinationIcon(text.toStdString());
  });
  m_pBody->Watch(m_pEdit);
  m_pIcon = new QLabel(m_pBody);
  m_pIcon->setObjectName(QString::number(IDC_DESTINATION_ICON));
  // Index i stands for id IDC_BTN_DIAL + i throughout this class, so the order of the ids fixes
  // the order of m_buttons and of the faces.
  for (UINT i = 0; i < BUTTON_COUNT; ++i) {
    const UINT id = IDC_BTN_DIAL + i;
    auto* button = new CPictureButton(m_pBody);
    button->setObjectName(QString::number(id));
    button->SetCaption(ButtonCaption(id));
    QObject::connect(button, &QAbstractButton::clicked, m_pBody,
                     [this, id] { m_commands.OnCommand(id); });
    m_pBody->Watch(button);
    button->hide();
    m_buttons[i] = button;
  }
  AttachWidget(m_pBody);
  return TRUE;
}

// The range is tested before subtracting, as an unsigned id below the first would wrap round to a
// huge index.
CPictureButton* CViewButtons::GetButton(UINT id) const {
  if (id < IDC_BTN_DIAL || id >= IDC_BTN_DIAL + BUTTON_COUNT) return nullptr;
  return m_buttons[id - IDC_BTN_DIAL];
}

void CViewButtons::OnInitialUpdate() {
  TraceLog("[CViewButtons::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  if (!m_pBody) return;
  const int w = m_pBody->width();
  const CDestinationPlace place = CButtonCommands::InitialPlace(w);
  m_pLabel->setGeometry(1, 5, 73, kRowHeight);
  m_pEdit->setGeometry(kFieldX, 1, std::max(place.fieldWidth, 0), kRowHeight);
  m_pIcon->setGeometry(place.iconX, 1, kRowHeight, kRowHeight);
  ShowDestinationIcon(IDI_BLANK_STATE);
  for (UINT i = 0; i < BUTTON_COUNT; ++i) {
    const UINT id = IDC_BTN_DIAL + i;
    // The button at index 5 gets faces 605, 635 and 665.
    m_buttons[i]->SetFaces(BUTTON_FACE_FIRST + i);
    m_buttons[i]->setToolTip(QString::fromStdString(GetToolTipText(id)));
  }
  // The order matters from here: the layout needs the flags just read, and captions are applied
  // only to shown buttons.
  m_commands.ReadShownFlags();
  LayOutButtons(w);
  ApplyCaptions();
  // Comes after the layout, which enables each shown button and would undo this.
  EnableParkOrbitButton();
  m_pBody->setFocus();
  TraceLog("[CViewButtons::OnInitialUpdate] end");
}

LRESULT CViewButtons::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_CHAR: m_commands.OnUserChar(wParam); return 0;
    case WMUSER_KEY_INPUT: m_commands.OnUserKeyInput(wParam); return 0;
    case WMUSER_DELETE_KEY: m_commands.ClearDestination(); return 0;
    case WMUSER_LAMP_SELECTED: m_commands.OnLampSelected(wParam, lParam); return 0;
    case WMUSER_XFER_CAPTION:
      m_commands.OnXferCaption(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
      // The new state is already stored; this brings the widgets in line with it.
      ApplyCaptions();
      return 0;
    case WMUSER_RECORD_CAPTION:
      m_commands.OnRecordCaption(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
      ApplyCaptions();
      return 0;
    case WMUSER_OPTION_CHANGE: OnOptionChange(); return 0;
    case WM_COMMAND:
      // The id is the low word, so 0x000101F4 yields 0x1F4, or 500. Ids that the commands do not
      // know go on to the base class.
      if (m_commands.OnCommand(static_cast<UINT>(wParam & 0xFFFF))) return 0;
      break;
    default: break;
  }
  return CConsolePane::WindowProc(message, wParam, lParam);
}

// Repeats the steps of the first update for the changed settings. Without a body the last known
// width is kept.
void CViewButtons::OnOptionChange() {
  m_commands.SetViewWidth(m_pBody ? m_pBody->width() : m_commands.GetViewWidth());
  m_commands.ReadShownFlags();
  LayOutButtons(m_commands.GetViewWidth());
  ApplyCaptions();
  EnableParkOrbitButton();
}

void CViewButtons::LayOutButtons(int width) {
  const auto places = m_commands.LayoutButtons(width);
  for (std::size_t i = 0; i < places.size(); ++i) {
    CPictureButton* button = m_buttons[i];
    if (!button) continue;
    const CButtonPlace& place = places[i];
    if (!place.shown) {
      // Disabled as well as hidden, so that it cannot be triggered while out of sight.
      button->setEnabled(false);
      button->hide();
      continue;
    }
    if (place.moved) button->setGeometry(place.x, place.y, BUTTON_PIXELS, BUTTON_PIXELS);
    button->setEnabled(true);
    button->show();
  }
}

void CViewButtons::ApplyCaptions() {
  // A zero caption or face id means never changed, and the button's original one is used. A hidden
  // button is skipped without loss: the state stays in m_commands and is applied when an option
  // change shows the button.
  const auto apply = [this](UINT id, UINT captionId, UINT face) {
    CPictureButton* button = GetButton(id);
    if (!button || !m_commands.IsShown(id)) return;
    button->SetCaption(captionId ? ui::LoadString(captionId) : ButtonCaption(id));
    button->SetFaces(face ? face : BUTTON_FACE_FIRST + (id - IDC_BTN_DIAL));
    // The Transfer button's tooltip depends on the Toggle state, so it is fetched again with the
    // caption.
    button->setToolTip(QString::fromStdString(GetToolTipText(id)));
    button->update();
  };
  apply(IDC_BTN_XFER, m_commands.XferCaptionId(), m_commands.XferFace());
  apply(IDC_BTN_RECORD, m_commands.RecordCaptionId(), m_commands.RecordFace());
}

void CViewButtons::EnableParkOrbitButton() {
  CPictureButton* button = GetButton(IDC_BTN_PARK_ORBIT);
  if (!button || !m_commands.IsShown(IDC_BTN_PARK_ORBIT)) return;
  // With the value missing, the button stays as the layout left it.
  if (const std::optional<bool> enabled = CButtonCommands::ReadParkOrbitEnabled())
    button->setEnabled(*enabled);
}

std::string CViewButtons::GetToolTipText(UINT id) const {
  const UINT textId = ButtonTooltipId(id, m_commands.IsToggle());
  return textId ? ui::LoadString(textId) : std::string();
}

// Does nothing before the field exists or when only the height changed, since the layout depends
// on the width alone.
void CViewButtons::OnSize(int cx) {
  if (!m_pEdit || cx == m_commands.GetViewWidth()) return;
  const CDestinationPlace place = CButtonCommands::ResizedPlace(cx);
  m_pEdit->setGeometry(kFieldX, 1, place.fieldWidth, kRowHeight);
  m_commands.SetViewWidth(cx);
  m_pIcon->setGeometry(place.iconX, 1, kRowHeight, kRowHeight);
  LayOutButtons(cx);
  if (m_pBody) m_pBody->update();
}

// Runs each time the focus enters the body or a watched control, so moving between two buttons
// reports the same view again.
void CViewButtons::OnSetFocus() { PostToFrame(WMUSER_FOCUSED, 0, IDD_BUTTONS); }

// Virtual keys are tried first because Return also carries a one-character text and would
// otherwise be taken as a character. The text is UTF-8, so a letter such as é has two bytes and is
// left to the control, as are keys with no text.
bool CViewButtons::PreTranslateKey(int qtKey, const std::string& text, bool inField) {
  if (const WPARAM vk = VirtualKeyOf(qtKey); vk && m_commands.PreTranslateVirtualKey(vk))
    return true;
  if (text.size() != 1) return false;
  return m_commands.PreTranslateChar(static_cast<unsigned char>(text[0]), inField);
}

void CViewButtons::Beep() { DefaultBeep(); }

void CViewButtons::ShowDestination(const std::string& text) {
  if (!m_pEdit) return;
  // Set from here, not typed: no field change follows.
  const QSignalBlocker quiet(m_pEdit);
  // The field cuts text beyond its 20 characters. As the signal is blocked, the icon does not
  // follow and has to be set separately.
  m_pEdit->setText(QString::fromStdString(text));
}

void CViewButtons::ShowDestinationIcon(UINT iconId) {
  // Recorded before the widget is tested, so the id is kept even while there is no label.
  m_nIconId = iconId;
  if (!m_pIcon) return;
  m_pIcon->setPixmap(LampIcon(iconId).scaled(kRowHeight, kRowHeight));
  m_pIcon->setGeometry(m_pIcon->x(), m_pIcon->y(), kRowHeight, kRowHeight);
  m_pIcon->update();
}

void CViewButtons::PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a main frame the message is dropped.
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}

void CViewButtons::PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessage(message, wParam, lParam);
}

void CViewButtons::FocusField() {
  if (m_pEdit) m_pEdit->setFocus();
}

// Edits at the cursor as a keystroke would, replacing any selection, and so raises textChanged and
// updates the icon. Backspace needs its own call because it removes text, while insert would treat
// code 8 as a character to add.
void CViewButtons::TypeIntoField(WPARAM c) {
  if (!m_pEdit) return;
  if (c == KTR_KEY_BACKSPACE) {
    m_pEdit->backspace();
  } else {
    m_pEdit->insert(QString(QChar(static_cast<char16_t>(c))));
  }
}
