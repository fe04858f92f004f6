#pragma once
// The pane of the calls the operator holds: calls on hold, calls waiting for a transfer to a busy
// station and calls parked in an orbit. Under the list, ten orbit buttons show which orbits hold
// a parked call; a press parks the connected call there or takes the parked call back.
#include <QPointer>
#include <array>
#include <string>

#include "console/option_names.h"
#include "windows/active/call_pane.h"
#include "windows/held/orbit_park.h"

class QAbstractButton;

inline constexpr UINT IDT_HELD = 108;

// The columns in list order.
enum HeldColumn { HELD_CID, HELD_DID, HELD_DURATION, HELD_NOTE, HELD_DETAIL };

class CViewHeld : public CCallPane {
 public:
  CViewHeld();
  ~CViewHeld() override;

  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetListItem(int nIndex, BOOL) override;
  // Removes the row and ends the call's wait for a transfer.
  void DeleteItem(int nIndex) override;

  // WMUSER_ORBIT_PARK: wParam the slot, lParam its mode; KTR_ORBIT_ALL_FREE with 2: every orbit
  // is free.
  void OnOrbitPark(WPARAM slot, LPARAM mode);
  void OnOrbitButton(int slot);
  void OnF4();
  void OnOptionChange();
  void OnDblClkList();

  bool IsParkShown() const { return m_bPark != 0; }
  bool IsOrbitParked(int slot) const { return m_bParked[static_cast<size_t>(slot)]; }
  // The bitmaps the slot's button shows.
  COrbitBitmaps GetOrbitBitmaps(int slot) const;
  QAbstractButton* GetOrbitButton(int slot) const;

  void Layout() override;
  bool PreTranslateKey(int qtKey, const std::string& text, UINT control) override;
  void OnDrop(const QDropEvent& event) override;
  bool ActsOnDrop(const CDragItem& item) override;
  void OnTimerTick() override;

 protected:
  BOOL CreateControls(CCallPaneBody& body) override;
  void OnColumnsRead() override;

 private:
  void SyncHeldView();
  void SetOrbitLook(int slot, bool parked);

  DWORD m_bPark = 1;
  std::array<bool, 10> m_bParked{};
  std::array<QPointer<QAbstractButton>, 10> m_pOrbitButtons;
};
