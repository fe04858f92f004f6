// The BLF view's card grid: one lamp window per list row, placed by the grid's geometry.
#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>

#include "console/messages.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/blf/view_blf.h"

QScrollArea* CViewBLF::GetCardArea() const { return m_pCardArea; }

// An empty size stands for a missing card area. Its width is then -1, as Qt defines a default
// QSize, so callers that need real geometry test m_pCardArea first.
QSize CViewBLF::CardClientSize() const {
  return m_pCardArea ? m_pCardArea->viewport()->size() : QSize();
}

// The range test comes before the cast because a negative index would turn into a huge
// std::size_t. Callers use the null result as their own check, so an index of -1 for "no card" can
// be passed in as it is.
CLampWnd* CViewBLF::GetCard(int index) const {
  if (index < 0 || index >= GetCardCount()) return nullptr;
  return m_cards[static_cast<std::size_t>(index)].get();
}

// The pointer goes straight into the TAPI line's own vector. Use it at once and don't keep it,
// since a change to m_pLines can leave it dangling.
const LINERECORD* CViewBLF::LineRecordOf(int line) const {
  IBLFViewDocument* document = BLFDocument();
  CTAPILine* tapi = document ? document->GetTapiLine() : nullptr;
  if (!tapi || line < 0 || line >= static_cast<int>(tapi->m_pLines.size())) return nullptr;
  return &tapi->m_pLines[static_cast<std::size_t>(line)];
}

// A speed dial card has no line record, and a line may have no call list. In both cases the origin
// passed on is 0.
CLampColours CViewBLF::CardColours(bool marked, bool lineCard, LampState state, DWORD line) const {
  const LINERECORD* record = lineCard ? LineRecordOf(static_cast<int>(line)) : nullptr;
  const DWORD origin = record && record->pCallList ? record->pCallList->GetConnectedOrigin() : 0;
  return LampCardColours(marked, lineCard, state, origin, Palette());
}

// The list is enabled before it is shown because ShowCards and BuildCards leave it disabled as
// well as hidden.
void CViewBLF::ShowList() {
  if (m_pCardArea) m_pCardArea->hide();
  QListView* list = m_wndList.GetListView();
  if (!list) return;
  list->setEnabled(true);
  PlaceList();
  list->show();
}

void CViewBLF::ShowCards() {
  if (QListView* list = m_wndList.GetListView()) {
    list->hide();
    list->setEnabled(false);
  }
  // The tip is taken down explicitly, as the list it describes has just been hidden.
  m_wndList.HideTip();
  if (!m_pCardArea || !GetWidget()) return;
  m_pCardArea->setGeometry(0, 0, GetWidget()->width(), GetWidget()->height());
  m_pCardArea->show();
}

// The card's value means different things by kind: for a line it is what GetLamp reports for the
// row, for a speed dial it is the record's key. Kind and value must therefore be set together. A
// row that is neither leaves the card as it was.
void CViewBLF::FillCard(CLampWnd& card, int row) {
  if (const LINERECORD* line = m_lamps.LineOfRow(row)) {
    DWORD value = 0;
    m_lamps.GetLamp(row, &value);
    card.SetLamp(line->strAddress, line->strLineName, GetDeviceInfoText(*line),
                 LampCardIconId(CBLFLamps::LineState(*line)));
    card.SetLampKind(BLF_LAMP_LINE);
    card.SetLampValue(value);
  } else if (const CSpeedDialRecord* record = m_lamps.SpeedDialOfRow(row)) {
    card.SetLamp(record->strTel, record->strName, record->strNote,
                 LampCardIconId(SpeedDialLampState(record->kind)));
    card.SetLampKind(BLF_LAMP_SPEED);
    card.SetLampValue(record->nKey);
  }
}

// The selection is an index into m_cards, so it is reset together with the vector.
void CViewBLF::DestroyCards() {
  m_cards.clear();
  m_nSelectedCard = -1;
}

// Rebuilds the grid from nothing: the old cards go, the rows are brought up to date unless
// keepList is set, then one card is made per row. The mode must already be settled by the caller,
// as OnCardView does; only the fallback to the list changes it here.
void CViewBLF::BuildCards(bool keepList) {
  int n = m_lamps.RowCount();
  if (QListView* list = m_wndList.GetListView()) {
    list->hide();
    list->setEnabled(false);
  }
  DestroyCards();
  if (!keepList && m_nLampCount != n) {
    Refill(nullptr, false);
    n = m_nLampCount = m_lamps.RowCount();
  }
  // The grid has no slot for more: the group goes back to the list, the cards kept as the
  // presentation to return to.
  if (n > LAMP_CARD_SLOTS) {
    TraceLog("[CViewBLF::BuildCards] %d lamps, the grid holds %d", n, LAMP_CARD_SLOTS);
    m_mode.nPreferred = BLF_MODE_CARDS;
    m_mode.nViewMode = BLF_MODE_LIST;
    ShowList();
    MessageBox(
        GetSafeHwnd(),
        FormatStringArg(ui::LoadString(IDS_BLF_TOO_MANY_CARDS), std::to_string(LAMP_CARD_SLOTS)),
        ui::LoadString(IDS_APP_TITLE), MB_ICONEXCLAMATION);
    return;
  }
  ShowCards();
  // The focus holder is noted before the new cards are made and gets the focus back at the end, so
  // that building the grid does not move the keyboard.
  QWidget* focus = QApplication::focusWidget();
  QWidget* canvas = m_pCardArea ? m_pCardArea->widget() : nullptr;
  if (m_nLampCount > 0 && n > 0 && canvas) {
    for (int row = 0; row < n; ++row) {
      // Only the first card gets the sizable template. Dragging its border reaches OnLampSize,
      // which resizes the whole grid, and RemoveCard takes care to keep this card at index 0.
      const UINT templateId = row == 0 ? IDD_LAMP_CARD_SIZABLE : IDD_LAMP_CARD;
      auto card = std::make_unique<CLampWnd>(templateId, GetCardCount(), *this);
      // A card that cannot be made leaves its place to the next row.
      if (!card->Create(canvas)) continue;
      FillCard(*card, row);
      m_cards.push_back(std::move(card));
    }
  }
  LayoutCards(n);
  for (const auto& card : m_cards) card->ShowWindow(SW_SHOW);
  if (focus) focus->setFocus();
}

// A negative count means m_nLampCount. The loop also stops at the number of cards that exist,
// while the scroll size is worked out from count alone. Each layout goes back to the top left
// corner.
void CViewBLF::LayoutCards(int count) {
  if (!m_pCardArea) return;
  if (count < 0) count = m_nLampCount;
  m_pCardArea->horizontalScrollBar()->setValue(0);
  m_pCardArea->verticalScrollBar()->setValue(0);
  const int clientWidth = CardClientSize().width();
  for (int i = 0; i < count && i < GetCardCount(); ++i) {
    CLampWnd& card = *m_cards[static_cast<std::size_t>(i)];
    // Cards report to the view by index, so they are renumbered here after a removal has shifted
    // them.
    card.SetIndex(i);
    const CLampRect place = m_grid.CardRect(i, clientWidth);
    if (QWidget* widget = card.GetWidget())
      widget->setGeometry(place.left, place.top, place.width, place.height);
  }
  const CLampScrollSize size = m_grid.ScrollSize(count, clientWidth);
  m_pCardArea->widget()->resize(size.width, size.height);
  m_pCardArea->viewport()->update();
}

void CViewBLF::EnsureLampVisible(int index) {
  if (!m_mode.IsCards() || !m_pCardArea) return;
  QScrollBar* bar = m_pCardArea->verticalScrollBar();
  const int y = bar->value();
  TraceLog("[CViewBLF::EnsureLampVisible] PoxY = %d", y);
  const QSize client = CardClientSize();
  // The grid answers with the present position when the card needs no scrolling, and the bar is
  // then left alone.
  const int next = m_grid.ScrollToShow(index, y, client.width(), client.height());
  if (next != y) bar->setValue(next);
}

void CViewBLF::MarkCard(int index, bool marked) {
  if (CLampWnd* card = GetCard(index)) card->SendMessage(WMUSER_SELECT_LAMP, marked ? 1 : 0, 0);
}

int CViewBLF::FindCardOfLine(int line) const {
  for (int i = 0; i < GetCardCount(); ++i) {
    const CLampWnd& card = *m_cards[static_cast<std::size_t>(i)];
    if (card.GetLampKind() == BLF_LAMP_LINE && static_cast<int>(card.GetLampValue()) == line)
      return i;
  }
  return -1;
}

// Called when a card has become the selected one. It unmarks the previous card and records the new
// index, but does not mark the new card itself.
void CViewBLF::OnLampSelected(int index) {
  if (index == m_nSelectedCard) return;
  if (m_nSelectedCard >= 0 && m_nSelectedCard < m_nLampCount) MarkCard(m_nSelectedCard, false);
  m_nSelectedCard = index;
}

void CViewBLF::OnLampArrow(UINT key, int index) {
  if (!m_mode.IsCards()) return;
  const int next =
      m_grid.Arrow(key, index, m_nLampCount, m_lamps.RowCount(), CardClientSize().width());
  CLampWnd* card = GetCard(next);
  if (!card) return;
  if (m_nSelectedCard >= 0) MarkCard(m_nSelectedCard, false);
  // The new index is stored before the focus moves, so a call to OnLampSelected for this same card
  // returns at once instead of unmarking it.
  m_nSelectedCard = next;
  EnsureLampVisible(next);
  if (QWidget* widget = card->GetWidget()) widget->setFocus();
  MarkCard(next, true);
  PostToMainWindow(WMUSER_LAMP_SELECTED, card->GetLampKind(),
                   static_cast<LPARAM>(card->GetLampValue()));
}

// Size reports are ignored until the view is initialised. After that one card's new size becomes
// the size of every grid place.
void CViewBLF::OnLampSize(int width, int height) {
  if (!m_bInitialised) return;
  m_grid.SetCardSize(width, height);
  LayoutCards(m_lamps.RowCount());
}

void CViewBLF::OnSize() {
  if (!m_mode.IsCards()) {
    PlaceList();
    return;
  }
  if (m_pCardArea && GetWidget())
    m_pCardArea->setGeometry(0, 0, GetWidget()->width(), GetWidget()->height());
  LayoutCards(m_nLampCount);
}

// Removes a card but not its list row, which the callers delete afterwards. That is why the layout
// uses n - 1: RowCount() still includes the row here.
void CViewBLF::RemoveCard(int k) {
  const int n = m_lamps.RowCount();
  if (m_nLampCount <= 0 || n <= 0 || k < 0 || k >= GetCardCount()) return;
  if (m_nSelectedCard == k) m_nSelectedCard = -1;
  // Cards above k move down one place, and the selection follows. With card 4 selected, removing
  // card 2 leaves 3 selected.
  if (m_nSelectedCard > k) --m_nSelectedCard;
  // With one card left there is no neighbour to copy from or lay out, so this must return before
  // m_cards[1] is touched below.
  if (n == 1 || GetCardCount() == 1) {
    m_cards.clear();
    --m_nLampCount;
    return;
  }
  if (k == 0) {
    // Card 0 keeps its sizing border and takes over the next card's lamp.
    CLampWnd& first = *m_cards[0];
    const CLampWnd& second = *m_cards[1];
    first.SetLamp(second.GetNumberText(), second.GetNameText(), second.GetLowerText(),
                  second.GetIconId());
    first.SetLampKind(second.GetLampKind());
    first.SetLampValue(second.GetLampValue());
    // The mark is carried over while the second card still exists. With cards A, B and C, removing
    // A makes card 0 show B, erases the old B window, and C becomes card 1.
    if (first.IsMarked() != second.IsMarked()) MarkCard(0, second.IsMarked());
    k = 1;
  }
  m_cards.erase(m_cards.begin() + k);
  --m_nLampCount;
  LayoutCards(n - 1);
}

void CViewBLF::OnLampClosed(int index) {
  if (index < 0 || index >= GetCardCount()) return;
  RemoveCard(index);
  // The row goes with its card, so that card i still shows row i.
  m_wndList.DeleteItem(index);
}
