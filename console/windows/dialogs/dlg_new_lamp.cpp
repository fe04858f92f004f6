/*
 * Runs one dialog in five modes that add or edit a line or speed dial. CNewLampModel holds the
 * decisions: it lists the entries on offer, supplies the starting texts and turns OK into a store
 * call and a verdict. CDlgNewLamp only moves values between that model and the controls. The
 * drop-down is sorted, so each row carries its model index as item data, and that index, not the
 * row number, goes to the model. The line and speed-dial tables may change while the dialog is
 * open, so the model looks its entries up again before using them.
 */
#include "windows/dialogs/dlg_new_lamp.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "console/helpers.h"

void CDigitEdit::SubclassEdit(QLineEdit* edit) const {
  edit->setMaxLength(LAMP_NUMBER_LIMIT);
  // In the other modes the field is read-only and needs no character rule.
  if (!TakesTyping()) {
    edit->setReadOnly(true);
    return;
  }
  SetCharRule(edit, IsDialChar);
}

CNewLampModel::CNewLampModel(int mode, int lineIndex, std::string text, const CTAPILine& tapi,
                             const CSpeedDialList& speedDials, ILampStore& store)
    : m_nLineIndex(lineIndex),
      m_strText(std::move(text)),
      m_nMode(mode),
      m_tapi(tapi),
      m_speedDials(speedDials),
      m_store(store) {
  // The entries are collected once, leaving out those already in the group. A line entry has an
  // index and no record, a speed-dial entry has a record and index -1; the remaining modes have no
  // entries.
  if (mode == NEWLAMP_ADD_DEVICE) {
    // A negative first index ends the loop at once and leaves the list empty.
    for (int line = tapi.GetFirstLineIndex(); line >= 0 && line < tapi.GetLineEnd(); ++line) {
      const LINERECORD& record = tapi.m_pLines[static_cast<std::size_t>(line)];
      if (!record.bGroupMember) m_entries.push_back({record.strAddress, line, nullptr});
    }
  } else if (mode == NEWLAMP_ADD_LISTED_SPEED_DIAL) {
    for (const auto& record : speedDials)
      if (!record->bGroupMember) m_entries.push_back({record->strTel, -1, record.get()});
  }
}

std::string CNewLampModel::Caption() const { return m_strText.empty() ? "New Lamp" : m_strText; }

int CNewLampModel::InitialSelection() const {
  // The condition covers both tests, so an empty device list also gives -1.
  return m_nMode == NEWLAMP_ADD_DEVICE && !m_entries.empty() ? 0 : -1;
}

std::string CNewLampModel::InitialNumber() const {
  return m_nMode == NEWLAMP_EDIT_DEVICE || m_nMode == NEWLAMP_EDIT_SPEED_DIAL ? m_strText
                                                                              : std::string();
}

const LINERECORD* CNewLampModel::Line(int lineIndex) const {
  // The pointer leads into the line table itself, so it is used straight away and not kept.
  return m_tapi.IsValidLine(lineIndex) ? &m_tapi.m_pLines[static_cast<std::size_t>(lineIndex)]
                                       : nullptr;
}

void CNewLampModel::InitialNameAndNote(std::string* name, std::string* note) const {
  // Cleared first, so a mode with nothing to show, or a lookup that fails, leaves both empty.
  name->clear();
  note->clear();
  if (m_nMode == NEWLAMP_ADD_DEVICE) {
    EntryNameAndNote(InitialSelection(), name, note);
  } else if (m_nMode == NEWLAMP_EDIT_DEVICE) {
    if (const LINERECORD* line = Line(m_nLineIndex)) {
      *name = line->strLineName;
      *note = line->strNote;
    }
  } else if (m_nMode == NEWLAMP_EDIT_SPEED_DIAL) {
    if (const CSpeedDialRecord* record = m_speedDials.FindByTel(m_strText)) {
      *name = record->strName;
      *note = record->strNote;
    }
  }
}

void CNewLampModel::EntryNameAndNote(int entry, std::string* name, std::string* note) const {
  name->clear();
  note->clear();
  // Also catches -1, the value for no selection.
  if (entry < 0 || entry >= static_cast<int>(m_entries.size())) return;
  const NewLampEntry& chosen = m_entries[static_cast<std::size_t>(entry)];
  // A speed-dial entry reaches the second branch because Line finds nothing for its index -1. Its
  // record is read only while the list still contains it, since the pointer dates from the
  // constructor.
  if (const LINERECORD* line = Line(chosen.lineIndex)) {
    *name = line->strLineName;
    *note = line->strNote;
  } else if (chosen.record && m_speedDials.Contains(chosen.record)) {
    *name = chosen.record->strName;
    *note = chosen.record->strNote;
  }
}

DialogVerdict CNewLampModel::OnOK(int entry, const std::string& number, const std::string& nameText,
                                  const std::string& noteText) {
  // Name and note lose their outer blanks, while the number is used as it stands in the field.
  const std::string name = TrimBlanks(nameText);
  const std::string note = TrimBlanks(noteText);
  const NewLampEntry* chosen = entry >= 0 && entry < static_cast<int>(m_entries.size())
                                   ? &m_entries[static_cast<std::size_t>(entry)]
                                   : nullptr;
  switch (m_nMode) {
    case NEWLAMP_ADD_DEVICE: {
      // The line is checked again because it may have gone or joined the group since the list was
      // made. Each of these refusals keeps the dialog open for another choice, whereas a failing
      // store call closes it.
      if (!chosen) return StayWith(IDS_SELECT_DEVICE);
      const LINERECORD* line = Line(chosen->lineIndex);
      if (!line) return StayWith(IDS_DEVICE_UNAVAILABLE);
      if (line->bGroupMember) return StayWith(IDS_DEVICE_REGISTERED);
      if (m_store.AddNewDevice(chosen->lineIndex, name, note) != 0)
        return CloseWithError(IDS_ADD_DEVICE_FAILED);
      return CloseQuietly();
    }
    case NEWLAMP_ADD_LISTED_SPEED_DIAL:
    case NEWLAMP_ADD_SPEED_DIAL: {
      if (number.empty()) return StayWith(IDS_ENTER_SPEED_DIAL);
      // A number typed over the chosen entry is a number of its own.
      CSpeedDialRecord* record =
          chosen && chosen->text == number && m_speedDials.Contains(chosen->record) ? chosen->record
                                                                                    : nullptr;
      // With "201" chosen and then changed to "2015", the texts differ and the record passed is
      // null. The same happens when the record has left the list.
      const HRESULT hr = m_store.AddNewSpeedDial(record, number, name, note, BLF_LAMP_LINE, TRUE);
      // Tested before the general failure, because this result lets the user try another number
      // while other errors close the dialog.
      if (hr == BLF_ALREADY_IN_GROUP) return StayWith(IDS_SPEED_DIAL_REGISTERED);
      if (hr != 0) return CloseWithError(IDS_ADD_SPEED_DIAL_FAILED);
      return CloseQuietly();
    }
    case NEWLAMP_EDIT_DEVICE:
      // The line comes from the constructor's index; the entry and number arguments play no part
      // in this mode.
      if (m_store.EditDevice(m_nLineIndex, name, note) != 0)
        return CloseWithError(IDS_EDIT_DEVICE_FAILED);
      return CloseQuietly();
    case NEWLAMP_EDIT_SPEED_DIAL:
      if (number.empty()) return StayWith(IDS_INVALID_SPEED_DIAL);
      // The record is found by the number the dialog was opened with, while the number argument
      // carries the field's text.
      if (m_store.EditSpeedDial(m_speedDials.FindByTel(m_strText), number, name, note,
                                BLF_LAMP_LINE, TRUE) != 0)
        return CloseWithError(IDS_EDIT_SPEED_DIAL_FAILED);
      return CloseQuietly();
    // An unknown mode closes without calling the store.
    default: return CloseQuietly();
  }
}

CDlgNewLamp::CDlgNewLamp(HWND parent, int mode, const CTAPILine& tapi,
                         const CSpeedDialList& speedDials, ILampStore& store, int lineIndex,
                         const std::string& text)
    : CConsoleDialog(IDD_NEW_LAMP, parent),
      m_digitEdit(static_cast<BYTE>(mode)),
      m_model(mode, lineIndex, text, tapi, speedDials, store) {}

QDialog* CDlgNewLamp::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("New Lamp");
  auto* form = new QFormLayout(dialog);
  auto* number = new QComboBox(dialog);
  number->setObjectName(QString::number(IDC_NEWLAMP_NUMBER));
  number->setEditable(true);
  // Return in the field does not add the typed number to the list.
  number->setInsertPolicy(QComboBox::NoInsert);
  // A typed number stays as typed, never completed to a listed one.
  number->setCompleter(nullptr);
  form->addRow(QStringLiteral("Number:"), number);
  form->addRow(QStringLiteral("Name:"), MakeEdit(dialog, IDC_NEWLAMP_NAME, LAMP_NAME_LIMIT));
  auto* note = new QPlainTextEdit(dialog);
  note->setObjectName(QString::number(IDC_NEWLAMP_NOTE));
  // Setting the shortened text fires textChanged again, but by then it has exactly the permitted
  // length, so the second call does nothing. A paste making 260 characters is cut to 250.
  QObject::connect(note, &QPlainTextEdit::textChanged, note, [note] {
    const QString text = note->toPlainText();
    if (text.size() > LAMP_NOTE_LIMIT) note->setPlainText(text.left(LAMP_NOTE_LIMIT));
  });
  form->addRow(QStringLiteral("Note:"), note);
  form->addRow(MakeButtons(dialog));
  return dialog;
}

QComboBox* CDlgNewLamp::NumberBox() const {
  return qobject_cast<QComboBox*>(GetDlgItem(IDC_NEWLAMP_NUMBER));
}

void CDlgNewLamp::ShowNameAndNote(const std::string& name, const std::string& note) {
  SetItemText(IDC_NEWLAMP_NAME, name);
  SetItemText(IDC_NEWLAMP_NOTE, note);
}

BOOL CDlgNewLamp::OnInitDialog() {
  SetWindowText(m_model.Caption());
  QComboBox* number = NumberBox();
  // The limit and rule are in place before any text is put into the field.
  m_digitEdit.SubclassEdit(number->lineEdit());
  for (const NewLampEntry& entry : m_model.Entries())
    number->addItem(QString::fromStdString(entry.text));
  // The entries sort by their text; each remembers its place in the model.
  for (int i = 0; i < number->count(); ++i) number->setItemData(i, i);
  // The order is that of text, so "1000" comes before "201". The numbering must come before the
  // sort: entries "305" and "201" get 0 and 1, and afterwards row 0 holds 1.
  number->model()->sort(0);
  const int initial = m_model.InitialSelection();
  // A combo box selects the first item added to it, so -1 has to be set explicitly. Otherwise
  // findData turns the model's index into its sorted row, which is row 1 for index 0 in the case
  // above.
  number->setCurrentIndex(initial < 0 ? -1 : number->findData(initial));
  if (!m_model.NumberEnabled()) {
    number->setEditText(QString::fromStdString(m_model.InitialNumber()));
    number->setEnabled(false);
  }
  std::string name, note;
  m_model.InitialNameAndNote(&name, &note);
  ShowNameAndNote(name, note);
  // The activated signal comes from a user's choice, not from setCurrentIndex, so the starting
  // name and note are filled in separately above.
  QObject::connect(number, &QComboBox::activated, number, [this, number](int index) {
    std::string chosenName, chosenNote;
    m_model.EntryNameAndNote(number->itemData(index).toInt(), &chosenName, &chosenNote);
    ShowNameAndNote(chosenName, chosenNote);
  });
  // Opened once the dialog is up; a dialog that ends first takes the request with it.
  if (m_model.GetMode() == NEWLAMP_ADD_DEVICE && number->count() > 0)
    QTimer::singleShot(0, number, [number] { number->showPopup(); });
  return TRUE;
}

void CDlgNewLamp::OnOK() {
  QComboBox* number = NumberBox();
  const int index = number->currentIndex();
  // The current row can remain on an earlier choice after another number is typed, so the model
  // receives both the entry and the text and compares them.
  const int entry = index < 0 ? -1 : number->itemData(index).toInt();
  Apply(m_model.OnOK(entry, number->currentText().toStdString(), GetItemText(IDC_NEWLAMP_NAME),
                     GetItemText(IDC_NEWLAMP_NOTE)));
}
