#pragma once
// Drags of calls and lamps between Console's windows: the payload record, the cursor of a call
// drag, the drag flags the keys set, and what each call view does with a dropped call.
#include <QByteArray>
#include <QCursor>
#include <optional>

#include "win/types.h"

class QDropEvent;
class QMimeData;

// Cursor resources.
inline constexpr UINT IDC_CURSOR_CONSULT = 305;  // C'Xfr: consultation transfer
inline constexpr UINT IDC_CURSOR_PARK = 307;
inline constexpr UINT IDC_CURSOR_CALL = 308;
inline constexpr UINT IDC_CURSOR_LAMPS = 309;

inline constexpr const char* CF_KTR_CALL_NAME = "CF_KTR_CALL";
inline constexpr const char* CF_KTR_LAMP_NAME = "CF_KTR_LAMP";

// For a call: the source view's id and the call index. For lamps: the number of lamps and the
// BLF row of the first one.
class CDragItem {
 public:
  static constexpr int PAYLOAD_SIZE = 8;

  explicit CDragItem(int source = -1) : m_nSource(source) {}
  void SetIndex(int index) { m_nIndex = index; }
  void SetSource(int source) { m_nSource = source; }
  int GetIndex() const { return m_nIndex; }
  int GetSource() const { return m_nSource; }

  // Index, then source, each little-endian 32-bit.
  QByteArray Serialize() const;
  // Reads both fields from a payload of exactly PAYLOAD_SIZE bytes; false (the item unchanged)
  // for any other size.
  bool Load(const QByteArray& payload);

 private:
  int m_nIndex = 0;
  int m_nSource;
};

// The registered number of a format: the same as the application's m_cfCall and m_cfLamp.
UINT CallClipboardFormat();
UINT LampClipboardFormat();
bool OffersFormat(const QMimeData* data, UINT format);
// The call a drop carries. Only a drag started in this process, with a payload of the right
// size and a call index inside the call table, gives one.
std::optional<CDragItem> ReadCallDrop(const QMimeData* data, bool fromThisProcess);
// The same for a drop event: only a drag whose source is a widget of this process counts.
std::optional<CDragItem> ReadCallDrop(const QDropEvent& event);
// The data of a call drag.
QMimeData* MakeCallDragData(int source, int callIndex);

// The application's drag flags as the keys of a drag over the active or BLF view set them.
struct CDragFlags {
  DWORD ctrl = 0;  // consultation transfer meant
  DWORD alt = 0;   // park meant
  bool operator==(const CDragFlags&) const = default;
};
CDragFlags DragFlagsForKeys(bool ctrlDown, bool altDown);

class CCallDropSource {
 public:
  explicit CCallDropSource(BOOL plainCursor) : m_bPlainCursor(plainCursor) {}
  // The cursor resource the drag shows for the application's flags.
  UINT GiveFeedback(const CDragFlags& flags) const;

 private:
  BOOL m_bPlainCursor;
};

// The picture of a cursor resource (32 x 32, hot spot at the top left).
QCursor LoadCursorResource(UINT id);
QPixmap CursorPixmap(UINT id);

// What a call view does with a dropped call.
enum class CallDrop {
  Refuse,  // the framework's default: no drop
  Ignore,  // accepted, nothing happens
  Answer,  // CTAPILine::Answer(index)
  Unhold,  // CTAPILine::Unhold(-1): the held view's selected call
  Hold,    // CTAPILine::Hold with the buttons view's destination
};
// targetView and the item's source are view ids (130 active, 164 incoming, 165 held).
CallDrop DecideCallDrop(UINT targetView, const CDragItem& item, int connectedCallIndex);
