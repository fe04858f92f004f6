/*
 * Packs a call index and its source view's id into eight bytes of drag data, reads them back from
 * a drop after checking them, and turns source and target view into an action. MakeCallDragData
 * and ReadCallDrop are the two ends of the payload; DecideCallDrop works on the item they pass
 * along. Nothing is kept between calls, so callers hand in the key states and the connected call's
 * index.
 */
#include "windows/calllist/call_drag.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QString>

#include "console/messages.h"
#include "console/tapi_line.h"
#include "ui/clipboard.h"

namespace {

void PutLittleEndian(QByteArray& bytes, int value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.append(static_cast<char>((bits >> shift) & 0xFF));
}

// Starts at the highest byte, each shift making room for the next. The cast to uint8_t keeps a
// byte such as 0xFF from sign-extending over the bits gathered so far. Four bytes from offset must
// exist, which Load's size test ensures.
int GetLittleEndian(const QByteArray& bytes, int offset) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return static_cast<int>(bits);
}

QString MimeTypeOf(UINT format) {
  return QString::fromStdString(ui::ClipboardFormatMimeType(format));
}

}  // namespace

QByteArray CDragItem::Serialize() const {
  QByteArray bytes;
  PutLittleEndian(bytes, m_nIndex);
  PutLittleEndian(bytes, m_nSource);
  return bytes;
}

bool CDragItem::Load(const QByteArray& payload) {
  if (payload.size() != PAYLOAD_SIZE) return false;
  m_nIndex = GetLittleEndian(payload, 0);
  m_nSource = GetLittleEndian(payload, 4);
  return true;
}

// The application registers the same names at its start; the same name always gives the same
// number, so the drag code needs nothing from the application object.
UINT CallClipboardFormat() { return RegisterClipboardFormat(CF_KTR_CALL_NAME); }
UINT LampClipboardFormat() { return RegisterClipboardFormat(CF_KTR_LAMP_NAME); }

bool OffersFormat(const QMimeData* data, UINT format) {
  return data && format && data->hasFormat(MimeTypeOf(format));
}

std::optional<CDragItem> ReadCallDrop(const QMimeData* data, bool fromThisProcess) {
  // The format's name is known to every program: a drop from elsewhere may carry anything.
  if (!fromThisProcess || !OffersFormat(data, CallClipboardFormat())) return std::nullopt;
  CDragItem item(-1);
  if (!item.Load(data->data(MimeTypeOf(CallClipboardFormat())))) return std::nullopt;
  if (item.GetIndex() < 0 || item.GetIndex() >= KTR_MAX_CALLS) return std::nullopt;
  return item;
}

std::optional<CDragItem> ReadCallDrop(const QDropEvent& event) {
  return ReadCallDrop(event.mimeData(), event.source() != nullptr);
}

// The caller owns the result until it gives it away, as OnBeginDrag does to its QDrag.
QMimeData* MakeCallDragData(int source, int callIndex) {
  CDragItem item(source);
  item.SetIndex(callIndex);
  auto* data = new QMimeData;
  data->setData(MimeTypeOf(CallClipboardFormat()), item.Serialize());
  return data;
}

// Ctrl wins when both keys are down, so at most one flag is set.
CDragFlags DragFlagsForKeys(bool ctrlDown, bool altDown) {
  if (ctrlDown) return {1, 0};
  if (altDown) return {0, 1};
  return {0, 0};
}

UINT CCallDropSource::GiveFeedback(const CDragFlags& flags) const {
  if (m_bPlainCursor) return IDC_CURSOR_CALL;
  if (flags.ctrl) return IDC_CURSOR_CONSULT;
  if (flags.alt) return IDC_CURSOR_PARK;
  return IDC_CURSOR_CALL;
}

QPixmap CursorPixmap(UINT id) {
  const QPixmap picture(QStringLiteral(":/cursors/%1.svg").arg(id));
  // A null picture goes back as it is, so that LoadCursorResource can fall back to Qt's copy
  // cursor.
  if (picture.isNull() || picture.size() == QSize(32, 32)) return picture;
  return picture.scaled(32, 32);
}

QCursor LoadCursorResource(UINT id) {
  const QPixmap picture = CursorPixmap(id);
  if (picture.isNull()) return QCursor(Qt::DragCopyCursor);
  return QCursor(picture, 0, 0);
}

CallDrop DecideCallDrop(UINT targetView, const CDragItem& item, int connectedCallIndex) {
  const int source = item.GetSource();
  const int index = item.GetIndex();
  switch (targetView) {
    case IDD_INCOMING: return CallDrop::Ignore;
    case IDD_ACTIVE:
      if (index < 0) return CallDrop::Refuse;
      if (source == static_cast<int>(IDD_INCOMING)) return CallDrop::Answer;
      if (source == static_cast<int>(IDD_HELD)) return CallDrop::Unhold;
      return CallDrop::Refuse;
    case IDD_HELD:
      if (index < 0 || source != static_cast<int>(IDD_ACTIVE)) return CallDrop::Refuse;
      // With call 3 connected, dropping call 3 from the active view gives Hold; dropping call 5 is
      // accepted but does nothing.
      return index == connectedCallIndex ? CallDrop::Hold : CallDrop::Ignore;
    default: return CallDrop::Refuse;
  }
}
