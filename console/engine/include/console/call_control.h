#pragma once
// What the call control reads from the windows beside the call table: the call the operator
// selected in the active and held lists (the incoming list answers as IIncomingView), and the
// buttons view's Destination field. The views implement these; tests put stand-ins in their place.
#include <string>

#include "console/string_ids.h"
#include "win/types.h"

inline constexpr DWORD KTR_CALL_WAIT_SECONDS = 5;

class ICallListView {
 public:
  virtual ~ICallListView() = default;
  // The call index of the selected row; with bFirstRow and rows present, the first row's. A
  // negative value when nothing applies.
  virtual int GetSelectedCallIndex(BOOL bFirstRow) = 0;
};

class IButtonsView {
 public:
  virtual ~IButtonsView() = default;
  // The Destination field's text, trimmed.
  virtual void GetDestination(std::string* text) = 0;
  // An empty text clears the field.
  virtual void SetDestination(const std::string& text) = 0;
};
