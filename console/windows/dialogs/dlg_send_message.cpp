/*
 * Keeps a message window open in which texts are sent to stations and received ones are listed.
 * OnOK adds the line to the list and the model's history, then sends the text to each parsed
 * recipient through the frame window and empties the field. The list box asks the model which
 * lines are the operator's own. List and model history must change together: a line dropped from
 * one is removed from the other, and closing clears both.
 */
#include "windows/dialogs/dlg_send_message.h"

#include <QDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "console/helpers.h"
#include "console/messages.h"
#include "windows/dialogs/message_list_box.h"

namespace {

// Return in the message box sends, as the Send button does.
class CReturnSends : public QObject {
 public:
  CReturnSends(HWND dialog, QObject* parent) : QObject(parent), m_hWnd(dialog) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      // The command is posted, so sending starts after this key event has been dealt with.
      // Returning true keeps the line break out of the text.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ::PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  HWND m_hWnd;
};

// At most the send buffer's bytes, not cutting a character in two.
std::size_t SendableBytes(const std::string& text) {
  // The field's limit counts UTF-16 units and this one counts UTF-8 bytes, so a text that fits the
  // field may still be too long. The loop looks at the first byte left out: if the cut falls
  // inside C3 A9, that byte is A9, and one step back drops the whole character.
  std::size_t size = std::min<std::size_t>(text.size(), IM_TEXT_LIMIT);
  while (size > 0 && size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
    --size;
  return size;
}

}  // namespace

bool IsRecipientChar(char16_t c) { return IsDialChar(c) || c == u';'; }

std::vector<WORD> CSendMessageModel::Recipients(const std::string& to) {
  const auto first = to.find_first_not_of(';');
  // A field that is empty or holds only semicolons gives the single station 0, so the text is
  // still sent once.
  if (first == std::string::npos) return {0};
  std::vector<WORD> stations;
  std::size_t at = first;
  while (at < to.size()) {
    std::size_t end = to.find(';', at);
    if (end == std::string::npos) end = to.size();
    unsigned long number = 0;
    std::size_t digits = 0;
    // The value is tested before each digit, which stops it soon after passing 65535 and keeps it
    // from overflowing. ";201;;70000;12*3" gives 201 and 12: 70000 is too large, and the last part
    // ends at the '*'. A part that starts with no digit is skipped, so the result can be empty.
    while (at + digits < end && to[at + digits] >= '0' && to[at + digits] <= '9' &&
           number <= 0xFFFF)
      number = number * 10 + static_cast<unsigned long>(to[at + digits++] - '0');
    if (digits > 0 && number <= 0xFFFF) stations.push_back(static_cast<WORD>(number));
    at = to.find_first_not_of(';', end);
    if (at == std::string::npos) break;
  }
  return stations;
}

bool CSendMessageModel::AddSentLine(const std::string& line) {
  m_history.push_back(line);
  // True tells the caller that the oldest line was dropped and that its own first row must go too.
  if (m_history.size() <= IM_HISTORY_LIMIT) return false;
  m_history.pop_front();
  return true;
}

bool CSendMessageModel::IsOwnLine(const std::string& line) const {
  // For "201" the size is 3, so the bracket is expected at index 4, as in "[201] Hello".
  const std::size_t size = m_strOperatorTel.size();
  // The closing bracket keeps extension 201 from claiming the lines of 2011.
  return line.size() > size + 1 && line[0] == '[' &&
         EqualNoCase(line.substr(1, size), m_strOperatorTel) && line[size + 1] == ']';
}

std::vector<std::u16string> WrapHistoryLine(
    const std::u16string& text, int width,
    const std::function<int(const std::u16string&)>& widthOf) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (char16_t c : text) {
    line.push_back(c);
    // Breaks between characters, not words. The character that does not fit starts the next line,
    // and the size test lets one wider than the width stand alone instead of producing an empty
    // line. Empty text gives one empty line.
    if (line.size() > 1 &&
        (widthOf(line) > width || static_cast<int>(line.size()) >= IM_WRAP_CHARS)) {
      line.pop_back();
      lines.push_back(line);
      line.assign(1, c);
    }
  }
  lines.push_back(line);
  return lines;
}

int HistoryItemLines(int textWidth, int width) {
  // The first test also guards the division below against a zero width.
  if (width <= 0 || textWidth <= width) return 1;
  // Rounds up: a text 250 wide in a width of 100 takes 2 + 1 = 3 lines, and one 200 wide takes 2.
  return textWidth / width + (textWidth % width ? 1 : 0);
}

CDlgSendMessage::CDlgSendMessage(HWND frame)
    : CConsoleDialog(IDD_SEND_MESSAGE, frame),
      m_hWndFrame(frame),
      m_model(ReadOptionString(OPT_OPERATOR_TEL)) {
  SetWindowText("Send Message");
}

QDialog* CDlgSendMessage::CreateDialogWidget() {
  auto* dialog = new QDialog;
  auto* layout = new QVBoxLayout(dialog);
  auto* history = new CMessageListBox(
      [this](const std::string& line) { return m_model.IsOwnLine(line); }, dialog);
  history->setObjectName(QString::number(IDC_IM_HISTORY));
  layout->addWidget(history);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("To:"), MakeEdit(dialog, IDC_IM_TO, 32767, IsRecipientChar));
  auto* text = new QPlainTextEdit(dialog);
  text->setObjectName(QString::number(IDC_IM_TEXT));
  // The text field owns the filter, so both go together.
  text->installEventFilter(new CReturnSends(GetSafeHwnd(), text));
  QObject::connect(text, &QPlainTextEdit::textChanged, text, [text] {
    const QString typed = text->toPlainText();
    if (typed.size() > IM_TEXT_LIMIT) text->setPlainText(typed.left(IM_TEXT_LIMIT));
  });
  form->addRow(text);
  layout->addLayout(form);
  layout->addLayout(MakeButtons(dialog, {{"Send", IDOK}}));
  return dialog;
}

BOOL CDlgSendMessage::OnInitDialog() {
  GetDlgItem(IDC_IM_TEXT)->setFocus();
  return FALSE;
}

void CDlgSendMessage::AddHistoryItem(const std::string& line) {
  auto* item = new QListWidgetItem(QString::fromStdString(line));
  History()->addItem(item);
  // Making the newest line current also scrolls it into view.
  History()->setCurrentItem(item);
}

void CDlgSendMessage::AddReceivedMessage(const std::string& text) {
  // Without the list the message is dropped from the model as well, which keeps the two in step.
  if (!History()) return;
  m_model.AddReceivedLine(text);
  AddHistoryItem(text);
}

void CDlgSendMessage::OnOK() {
  const std::string text = GetItemText(IDC_IM_TEXT);
  const std::string line = m_model.OwnLine(text);
  AddHistoryItem(line);
  // takeItem hands the item over to the caller, so it must be deleted here.
  if (m_model.AddSentLine(line)) delete History()->takeItem(0);
  const std::size_t size = SendableBytes(text);
  for (WORD station : CSendMessageModel::Recipients(GetItemText(IDC_IM_TO))) {
    // Sent, not posted: the engine has taken the text before the buffer is filled again.
    std::memcpy(m_sendBuffer, text.data(), size);
    // The size is at most IM_TEXT_LIMIT, so the buffer needs one byte beyond that for this
    // terminator.
    m_sendBuffer[size] = '\0';
    ::SendMessage(m_hWndFrame, WMUSER_IM_SEND, station, reinterpret_cast<LPARAM>(m_sendBuffer));
  }
  // The dialog stays open, ready for the next message to the same recipients.
  SetItemText(IDC_IM_TEXT, {});
  GetDlgItem(IDC_IM_TEXT)->setFocus();
}

void CDlgSendMessage::OnClose() {
  if (QListWidget* history = History()) history->clear();
  m_model.Clear();
  DestroyWindow();
}
