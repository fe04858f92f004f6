#pragma once
// New Lamp: adds one of the console's lines or a speed dial to the BLF group shown, or edits
// the name and note of one. Opened by the BLF view's lamp commands.
#include <QComboBox>
#include <memory>
#include <string>
#include <vector>

#include "console/blf_devices.h"
#include "console/command_ids.h"
#include "console/speed_dials.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "windows/dialogs/console_dialog.h"

// Named apart from the lamp card's controls, which share the view's headers.
inline constexpr int IDC_NEWLAMP_NUMBER = 1100;
inline constexpr int IDC_NEWLAMP_NAME = 1012;
inline constexpr int IDC_NEWLAMP_NOTE = 1017;

enum NewLampMode {
  NEWLAMP_ADD_DEVICE = 0,
  NEWLAMP_ADD_LISTED_SPEED_DIAL = 1,  // chosen from the speed-dial list, or typed
  NEWLAMP_ADD_SPEED_DIAL = 2,
  NEWLAMP_EDIT_DEVICE = 3,
  NEWLAMP_EDIT_SPEED_DIAL = 4,
};

inline constexpr int LAMP_NUMBER_LIMIT = 20;
inline constexpr int LAMP_NAME_LIMIT = 50;
inline constexpr int LAMP_NOTE_LIMIT = 250;

// The document's lamp operations the dialog calls; 0 on success.
class ILampStore {
 public:
  virtual ~ILampStore() = default;
  virtual HRESULT AddNewDevice(int lineIndex, const std::string& name, const std::string& note) = 0;
  virtual HRESULT AddNewSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                                  const std::string& name, const std::string& note, BYTE kind,
                                  BOOL addToGroup) = 0;
  virtual HRESULT EditDevice(int lineIndex, const std::string& name, const std::string& note) = 0;
  virtual HRESULT EditSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                                const std::string& name, const std::string& note, BYTE kind,
                                BOOL addToGroup) = 0;
};

// The BLF device tables as the store.
class CBLFLampStore : public ILampStore {
 public:
  explicit CBLFLampStore(CBLFDevices& devices) : m_devices(devices) {}
  HRESULT AddNewDevice(int lineIndex, const std::string& name, const std::string& note) override {
    return m_devices.AddNewDevice(lineIndex, name, note);
  }
  HRESULT AddNewSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                          const std::string& name, const std::string& note, BYTE kind,
                          BOOL addToGroup) override {
    return m_devices.AddNewSpeedDial(position, tel, name, note, kind, addToGroup);
  }
  HRESULT EditDevice(int lineIndex, const std::string& name, const std::string& note) override {
    return m_devices.EditDevice(lineIndex, name, note);
  }
  HRESULT EditSpeedDial(CSpeedDialRecord* position, const std::string& tel, const std::string& name,
                        const std::string& note, BYTE kind, BOOL addToGroup) override {
    return m_devices.EditSpeedDial(position, tel, name, note, kind, addToGroup);
  }

 private:
  CBLFDevices& m_devices;
};

// The number field: typing only in the two modes that take a typed number.
class CDigitEdit {
 public:
  explicit CDigitEdit(BYTE mode) : m_nMode(mode) {}
  bool AcceptsChar(char16_t c) const { return TakesTyping() && IsDialChar(c); }
  // Nothing may be typed, deleted or pasted in the other modes.
  bool TakesTyping() const {
    return m_nMode == NEWLAMP_ADD_LISTED_SPEED_DIAL || m_nMode == NEWLAMP_ADD_SPEED_DIAL;
  }
  void SubclassEdit(QLineEdit* edit) const;

 private:
  BYTE m_nMode;
};

// One entry of the number drop-down: a line (mode 0) or a speed-dial record (mode 1).
struct NewLampEntry {
  std::string text;
  int lineIndex = -1;
  CSpeedDialRecord* record = nullptr;
};

class CNewLampModel {
 public:
  CNewLampModel(int mode, int lineIndex, std::string text, const CTAPILine& tapi,
                const CSpeedDialList& speedDials, ILampStore& store);

  int GetMode() const { return m_nMode; }
  // The text handed in, or "New Lamp".
  std::string Caption() const;
  const std::vector<NewLampEntry>& Entries() const { return m_entries; }
  // The entry selected at start: the first line in mode 0, none otherwise.
  int InitialSelection() const;
  bool NumberEnabled() const { return m_nMode <= NEWLAMP_ADD_SPEED_DIAL; }
  // The text the number field starts with.
  std::string InitialNumber() const;
  // The name and note shown at start (modes 0, 3 and 4) or for a chosen entry (-1: none).
  void InitialNameAndNote(std::string* name, std::string* note) const;
  void EntryNameAndNote(int entry, std::string* name, std::string* note) const;

  // OK with the entry selected (-1: none), the number field's text, the name and the note.
  DialogVerdict OnOK(int entry, const std::string& number, const std::string& name,
                     const std::string& note);

 private:
  const LINERECORD* Line(int lineIndex) const;

  int m_nLineIndex;
  std::string m_strText;
  int m_nMode;
  const CTAPILine& m_tapi;
  const CSpeedDialList& m_speedDials;
  ILampStore& m_store;
  std::vector<NewLampEntry> m_entries;
};

class CDlgNewLamp : public CConsoleDialog {
 public:
  CDlgNewLamp(HWND parent, int mode, const CTAPILine& tapi, const CSpeedDialList& speedDials,
              ILampStore& store, int lineIndex, const std::string& text);

  const CNewLampModel& Model() const { return m_model; }

 protected:
  QDialog* CreateDialogWidget() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  QComboBox* NumberBox() const;
  void ShowNameAndNote(const std::string& name, const std::string& note);

  CDigitEdit m_digitEdit;
  CNewLampModel m_model;
};
