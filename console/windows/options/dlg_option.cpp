/*
 * Runs the option dialog, behind a password prompt when the limit option is set, and hands back
 * what changed. CreateDialogWidget loads the page models, then a builder per page fills controls
 * from its model and, on most pages, registers takers that later copy the controls back. OK goes
 * to ApplyChanges, which runs the takers first, then asks the models what changed, saves the
 * changed settings pages and fills OPTIONCHANGES. The CID and colour pages have no takers: their
 * buttons edit the models at once. Takers and handlers hold raw addresses inside the models, so
 * the models must stay in place while the dialog lives.
 */
#include "windows/options/dlg_option.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/helpers.h"
#include "console/option_password.h"
#include "ui/strings.h"

namespace {

constexpr int OPTION_NAMES_PER_ROW = 7;

QString Text(const char* text) { return QString::fromUtf8(text); }
QString TextOf(UINT id) { return QString::fromStdString(ui::LoadString(id)); }

// The decimal control id becomes the object name, which GetPageItem searches for. The search
// returns one match, so an id must not repeat within a page.
template <class Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Return typed inside a page never reaches the dialog's OK button.
class CReturnFilter : public QObject {
 public:
  using QObject::QObject;
  // Returning true swallows the key. This also holds for a focused button on the page: Return does
  // not press it, Space still does.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
  }
};

// Red sits in the lowest byte: 0x336699 gives rgb(153,102,51).
QString SwatchStyle(DWORD colour) {
  return QStringLiteral("background-color: rgb(%1,%2,%3);")
      .arg(colour & 0xFF)
      .arg((colour >> 8) & 0xFF)
      .arg((colour >> 16) & 0xFF);
}

}  // namespace

// One page's controls: what each one takes back into the page model before IsChanged.
class CDlgOption::CPageForm {
 public:
  explicit CPageForm(QWidget* page) : m_page(page), m_layout(new QVBoxLayout(page)) {}

  QWidget* Page() const { return m_page; }
  QVBoxLayout* Layout() const { return m_layout; }
  // Takers run in the order they were registered and write through the pointers they captured.
  // Until then, an edit in these controls has not reached the model, so an earlier IsChanged would
  // not see it.
  void Take() const {
    for (const auto& take : m_takers) take();
  }
  void OnTake(std::function<void()> take) { m_takers.push_back(std::move(take)); }
  // Call this last: findChildren sees only the widgets that exist by then, and a control added
  // later would miss the Return filter. The page owns the filter.
  void FinishBuild() {
    // Controls stay together at the top, as on the template, unless a list takes the height.
    if (m_page->findChildren<QAbstractScrollArea*>().isEmpty()) m_layout->addStretch(1);
    auto* filter = new CReturnFilter(m_page);
    for (QWidget* child : m_page->findChildren<QWidget*>()) child->installEventFilter(filter);
  }

  QLabel* Label(const char* text) {
    auto* label = new QLabel(Text(text), m_page);
    label->setWordWrap(true);
    m_layout->addWidget(label);
    return label;
  }
  // Any nonzero value shows as checked, but Take writes back 1 or 0, so a stored 5 becomes 1 even
  // when the box is not touched.
  QCheckBox* Check(QLayout* layout, int id, const QString& text, DWORD* member) {
    auto* box = Named(new QCheckBox(text, m_page), id);
    box->setChecked(*member != 0);
    layout->addWidget(box);
    OnTake([box, member] { *member = box->isChecked() ? 1 : 0; });
    return box;
  }
  QCheckBox* Check(int id, const char* text, DWORD* member) {
    return Check(m_layout, id, Text(text), member);
  }
  QLineEdit* Edit(QFormLayout* form, int id, const char* label, int limit, std::string* member,
                  bool masked = false) {
    auto* edit = Named(new QLineEdit(m_page), id);
    // A limit of 0 leaves Qt's own maximum. With a limit of 4, a stored "12345" is shown as
    // "1234", and Take copies the shown text back.
    if (limit > 0) edit->setMaxLength(limit);
    if (masked) edit->setEchoMode(QLineEdit::Password);
    edit->setText(QString::fromStdString(*member));
    form->addRow(Text(label), edit);
    OnTake([edit, member] { *member = edit->text().toStdString(); });
    return edit;
  }
  // Radio buttons for the values; none checked for another value, which then stays.
  void Radios(QLayout* layout, std::initializer_list<std::tuple<int, const char*, DWORD>> buttons,
              DWORD* member) {
    std::vector<std::pair<QRadioButton*, DWORD>> group;
    // The button group limits the choice to these buttons; without it, Qt would treat the radio
    // buttons under one parent as a single choice.
    auto* exclusive = new QButtonGroup(m_page);
    for (const auto& [id, text, value] : buttons) {
      auto* radio = Named(new QRadioButton(Text(text), m_page), id);
      exclusive->addButton(radio);
      layout->addWidget(radio);
      group.emplace_back(radio, value);
    }
    // An exclusive group cannot show no choice; it becomes exclusive once one is checked.
    exclusive->setExclusive(false);
    for (auto& [radio, value] : group) radio->setChecked(*member == value);
    exclusive->setExclusive(true);
    OnTake([group, member] {
      for (const auto& [radio, value] : group)
        if (radio->isChecked()) *member = value;
    });
  }
  QPushButton* Button(QLayout* layout, int id, const char* text, std::function<void()> onClick) {
    auto* button = Named(new QPushButton(Text(text), m_page), id);
    button->setAutoDefault(false);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
  }
  QGroupBox* Group(const char* title) {
    auto* group = new QGroupBox(Text(title), m_page);
    group->setLayout(new QVBoxLayout);
    m_layout->addWidget(group);
    return group;
  }

 private:
  QWidget* m_page;
  QVBoxLayout* m_layout;
  std::vector<std::function<void()>> m_takers;
};

namespace {

using Form = CDlgOption::CPageForm;

void BuildGeneral(Form& f, CDlgOptionGeneralModel& m) {
  auto* form = new QFormLayout;
  f.Layout()->addLayout(form);
  // A reference, not a copy: the takers store the addresses of these fields and write to them
  // after this function has returned.
  GENERALVALUES& v = m.m_values;
  f.Edit(form, 1050, "Default Page Zone :", 1, &v.strPageZone);
  f.Edit(form, 1054, "Confira URL :", 50, &v.strConfira);
  f.Edit(form, 1052, "Harborline Link IP Addr:", 15, &v.strLinkAddress);
  f.Edit(form, 1048, "On Unavail Redirect to :", 4, &v.strForward);
  f.Edit(form, 1107, "Harborline Link Port :", 0, &v.strLinkPort);
  SetCharRule(f.Edit(form, 1106, "Extension Passcode :", 4, &v.strPasscode, true), IsDigitChar);
  f.Edit(form, 1133, "Blocked Calls Redirect to:", 4, &v.strBlockedTarget);
  f.Check(form, 1134, Text("Automatic Drop"), &v.bAutoDrop);
  f.Edit(form, 1137, "Calls with out of Service DID Redirect to:", 4, &v.strDidRedirect);
}

void BuildKeyTelephone(Form& f, CDlgOptionKeyTelephoneModel& m) {
  f.Label("Every time you start Harborline Operator, download :");
  // A row's position is its index in m_values, so reordering the rows would store ticks under the
  // wrong settings. The last one, index 5, is what ApplyChanges passes on as dwRealTimeUpdate.
  static constexpr std::pair<int, const char*> kBoxes[] = {
      {1033, "CLI Names"},
      {1078, "DID Groups"},
      {1031, "DT, DS Buttons on the Operator Extension"},
      {1034, "Speed Dials"},
      {1030, "Station Setup (DND, Forward, Lock, ...)"},
      {1136,
       "Reflect the configuration changes of the switch in real time except DT/DS buttons and "
       "Station Speed Dials."}};
  for (std::size_t i = 0; i < m.m_values.size(); ++i)
    f.Check(kBoxes[i].first, kBoxes[i].second, &m.m_values[i]);
}

void BuildColumns(Form& f, CDlgOptionColumnsModel& m) {
  // The array index fixes the meaning, not the place on the page: in all three groups 1 is Detail,
  // 2 is Duration and 3 is DID. Index 4 differs, State for active calls and Note for held ones,
  // and so does 5.
  COLUMNFLAGS& c = m.m_values;
  QLayout* incoming = f.Group("Incoming Calls")->layout();
  // The CID box is shown but disabled, so the user cannot hide that column here; Take still runs
  // for it.
  f.Check(incoming, 1063, "CID", &c.incoming[0])->setEnabled(false);
  f.Check(incoming, 1062, "DID", &c.incoming[3]);
  f.Check(incoming, 1029, "Duration", &c.incoming[2]);
  f.Check(incoming, 1060, "Detail", &c.incoming[1]);
  QLayout* active = f.Group("Active Calls")->layout();
  f.Check(active, 1064, "CID", &c.active[0])->setEnabled(false);
  f.Check(active, 1088, "DID", &c.active[3]);
  f.Check(active, 1072, "State", &c.active[4]);
  f.Check(active, 1066, "Duration", &c.active[2]);
  f.Check(active, 1070, "Detail", &c.active[1]);
  f.Check(active, 1170, "Contact Info.", &c.active[5]);
  QLayout* held = f.Group("Held Calls")->layout();
  f.Check(held, 1074, "CID", &c.held[0])->setEnabled(false);
  f.Check(held, 1089, "DID", &c.held[3]);
  f.Check(held, 1028, "Duration", &c.held[2]);
  f.Check(held, 1076, "Note", &c.held[4]);
  f.Check(held, 1027, "Detail", &c.held[1]);
  f.Check(held, 1167, "Orbit Park", &c.held[5]);
}

void BuildDisplay(Form& f, CDlgOptionDisplayModel& m) {
  DISPLAYVALUES& v = m.m_values;
  QLayout* board = f.Group("Information Board")->layout();
  QCheckBox* messages = f.Check(board, 1055, Text("Display messages."), &v.bInfoMessage);
  auto* countRow = new QHBoxLayout;
  auto* max = Named(new QLabel(Text("Max."), f.Page()), 1090);
  auto* count = Named(new QLineEdit(QString::number(v.nMsgCount), f.Page()), 1091);
  auto* spin = Named(new QSpinBox(f.Page()), 1093);
  // The range is set first and clamps the value: a stored 25 gives 10 here. The edit box still
  // shows 25, because valueChanged is connected only afterwards, and the edit box is what Take
  // reads.
  spin->setRange(1, 10);
  spin->setValue(static_cast<int>(v.nMsgCount));
  auto* unit = Named(new QLabel(f.Page()), 1092);
  for (QWidget* w : std::initializer_list<QWidget*>{max, count, spin, unit}) countRow->addWidget(w);
  static_cast<QBoxLayout*>(board)->addLayout(countRow);
  QObject::connect(spin, &QSpinBox::valueChanged, count,
                   [count](int value) { count->setText(QString::number(value)); });
  const auto enableCount = [=](bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{max, count, spin, unit}) w->setEnabled(on);
  };
  // The toggled signal fires only on a change, so the starting state has to be set by hand.
  enableCount(v.bInfoMessage != 0);
  QObject::connect(messages, &QCheckBox::toggled, count, enableCount);
  // Text that is not an unsigned number counts as 0: " 7 " gives 7, but "abc" and "-3" give 0. The
  // capture of v refers to the model's values, so it stays valid after this function returns.
  f.OnTake([count, &v] {
    bool number = false;
    const uint value = count->text().trimmed().toUInt(&number);
    v.nMsgCount = number ? value : 0;
  });
  f.Check(board, 1057, Text("Display appropriate help for the situation."), &v.bInfoHelp);
  QLayout* did = f.Group("DID")->layout();
  f.Radios(did, {{1049, "DID", 0}, {1053, "Queue", 1}}, &v.nDidOrQueue);
  // Queue can be seen but not chosen. If the stored value is already 1, its button is checked and
  // Take keeps 1 until DID is picked.
  f.Page()->findChild<QWidget*>(QStringLiteral("1053"))->setEnabled(false);
  QLayout* blf = f.Group("Busy Lamp Field")->layout();
  f.Radios(blf, {{1059, "Card View", 0}, {1061, "List View", 1}, {1148, "Number Only", 2}},
           &v.nBlfType);
  f.Check(blf, 1168, Text("Hide 'Total Station' group."), &v.bHideTotalStation);
  f.Check(blf, 1169, Text("Hide 'Total Trunk' group."), &v.bHideTotalTrunk);
}

void BuildContactInfo(Form& f, CDlgOptionContactInfoModel& m) {
  f.Label("Mark the contact information to show  :");
  f.Check(1109, "External Inbound Calls", &m.m_values.bExternal);
  f.Check(1108, "Internal Inbound Calls", &m.m_values.bInternal);
  f.Check(1110, "Outbound Calls", &m.m_values.bOutbound);
  f.Check(1111,
          "Search CLI Table for external calls, if a match has not found in the Orlen Desk "
          "phonebook.",
          &m.m_values.bCLI);
}

void BuildCallControl(Form& f, CDlgOptionCallControlModel& m) {
  f.Label("On trying to answer an incoming call or a held call when a connected call exists: ");
  f.Radios(f.Layout(),
           {{1120, "Hang up the connected call", 1},
            {1121, "Hold the connected call", 2},
            {1122, "Do not allow to answer other calls when a call exists", 0}},
           &m.m_nOnAnswer);
}

void BuildToolbar(Form& f, CDlgOptionToolbarModel& m) {
  auto* list = Named(new QListWidget(f.Page()), 1083);
  for (const TOOLBARROW& row : TOOLBAR_ROWS) list->addItem(TextOf(row.textId));
  const auto put = [list, &m] {
    for (int row = 0; row < TOOLBAR_BUTTONS; ++row)
      list->item(row)->setCheckState(m.m_checks[row] ? Qt::Checked : Qt::Unchecked);
  };
  put();
  f.Layout()->addWidget(list);
  auto* buttons = new QHBoxLayout;
  f.Layout()->addLayout(buttons);
  // Ticks stay in the list until Take, so both buttons change the model first and then redraw
  // every row, which replaces ticks not yet taken.
  f.Button(buttons, 1039, "Discard Change", [put, &m] {
    m.DiscardChange();
    put();
  });
  f.Button(buttons, 1037, "Restore Initial Setup", [put, &m] {
    m.RestoreInitialSetup();
    put();
  });
  f.OnTake([list, &m] {
    for (int row = 0; row < TOOLBAR_BUTTONS; ++row)
      m.m_checks[row] = list->item(row)->checkState() == Qt::Checked ? 1 : 0;
  });
}

void BuildStationGroup(Form& f, CDlgOptionStationGroupModel& m) {
  f.Label("Mark the station groups to show in the BLF view.");
  auto* list = Named(new QTableWidget(static_cast<int>(m.m_rows.size()), 2, f.Page()), 1085);
  list->setHorizontalHeaderLabels({TextOf(10034), TextOf(10035)});
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < list->rowCount(); ++row) {
    const auto& group = m.m_rows[row];
    auto* tel = new QTableWidgetItem(QString::fromStdString(group.tel));
    tel->setFlags(tel->flags() | Qt::ItemIsUserCheckable);
    tel->setCheckState(group.bChecked ? Qt::Checked : Qt::Unchecked);
    list->setItem(row, 0, tel);
    list->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(group.name)));
  }
  f.Layout()->addWidget(list);
  // Rows are matched by index, so m_rows must keep its order and size from the build until Take.
  f.OnTake([list, &m] {
    for (int row = 0; row < list->rowCount(); ++row)
      m.m_rows[row].bChecked = list->item(row, 0)->checkState() == Qt::Checked ? 1 : 0;
  });
}

// What differs between the two CID pages that share BuildCid: the texts and control ids, and a
// limit on the typed length, where 0 sets none.
struct CidIds {
  const char* explanation;
  int edit, limit, list;
  const char* listLabel;
  int add, remove;
};

// Registers no taker: Add and Remove work on the model at once, and ApplyChanges collects the
// result through CollectEntries. Text left in the edit box without Add is ignored.
void BuildCid(Form& f, CDlgOptionCidModel& m, const CidIds& ids, const OptionBoxes& boxes) {
  f.Label(ids.explanation);
  auto* form = new QFormLayout;
  f.Layout()->addLayout(form);
  auto* edit = Named(new QLineEdit(f.Page()), ids.edit);
  if (ids.limit > 0) edit->setMaxLength(ids.limit);
  SetCharRule(edit, IsDialChar);
  form->addRow(Text("Type a CID"), edit);
  auto* list = Named(new QListWidget(f.Page()), ids.list);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  form->addRow(Text(ids.listLabel), list);
  // The list shows the model; selections go back into it before each command.
  const auto put = [list, &m] {
    list->clear();
    for (std::size_t i = 0; i < m.m_entries.size(); ++i) {
      list->addItem(QString::fromStdString(m.m_entries[i]));
      list->item(static_cast<int>(i))->setSelected(m.m_selected[i]);
    }
  };
  // Without this step put would redraw old selections: the user's latest clicks exist only in the
  // list, and clear() drops them.
  const auto takeSelection = [list, &m] {
    for (int i = 0; i < list->count(); ++i) m.m_selected[i] = list->item(i)->isSelected();
  };
  put();
  auto* buttons = new QHBoxLayout;
  f.Layout()->addLayout(buttons);
  // The captures are copies, boxes included, so the handler does not depend on the caller's
  // variable. A CID that Add refuses stays in the edit box to be corrected.
  f.Button(buttons, ids.add, "Add", [=, &m] {
    takeSelection();
    if (m.Add(edit->text().toStdString(), boxes)) edit->clear();
    put();
  });
  f.Button(buttons, ids.remove, "Remove", [=, &m] {
    takeSelection();
    m.Remove();
    put();
  });
  f.Label("*  : any digits\n# : any digit");
}

void BuildColor(Form& f, CDlgOptionColorModel& m) {
  auto* grid = new QFormLayout;
  f.Layout()->addLayout(grid);
  std::vector<std::pair<QPushButton*, int>> swatches;
  for (int i = 0; i < OPTION_COLOURS; ++i) {
    const COLOURROW& row = COLOUR_ROWS[i];
    auto* line = new QHBoxLayout;
    auto* swatch = Named(new QPushButton(f.Page()), row.swatch);
    swatch->setAutoDefault(false);
    swatch->setFlat(true);
    swatch->setStyleSheet(SwatchStyle(m.m_colours[i]));
    line->addWidget(swatch);
    swatches.emplace_back(swatch, i);
    // The choice goes straight into m_colours. A cancelled colour dialog returns an invalid
    // colour, which leaves model and swatch as they are.
    f.Button(line, row.chooser, ">>", [swatch, i, &m] {
      const DWORD c = m.m_colours[i];
      const QColor chosen = QColorDialog::getColor(
          QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)), swatch);
      if (!chosen.isValid()) return;
      // Packs the parts the way SwatchStyle unpacks them: 153, 102 and 51 become 0x336699.
      m.m_colours[i] =
          DWORD(chosen.red()) | DWORD(chosen.green()) << 8 | DWORD(chosen.blue()) << 16;
      swatch->setStyleSheet(SwatchStyle(m.m_colours[i]));
    });
    grid->addRow(Text(row.label), line);
  }
  auto* restore = new QHBoxLayout;
  f.Layout()->addLayout(restore);
  f.Button(restore, 1144, "Restore Initial Color", [swatches, &m] {
    m.RestoreInitialColor();
    for (const auto& [swatch, i] : swatches) swatch->setStyleSheet(SwatchStyle(m.m_colours[i]));
  });
}

void BuildAdvanced(Form& f, CDlgOptionAdvancedModel& m) {
  f.Label(
      "If you mark 'Limit Option Setting', the option window will be open only if you enter a "
      "valid password.");
  QCheckBox* limit = f.Check(1149, "Limit Option Setting", &m.m_bLimit);
  auto* form = new QFormLayout;
  f.Layout()->addLayout(form);
  QLineEdit* password = f.Edit(form, 1151, "Password:", OPTION_MAX_TEXT, &m.m_strPassword, true);
  // Edit returns only the box, so the label that addRow made for it is fetched from the form
  // layout; it needs a name and must be greyed together with the box.
  auto* label = Named(qobject_cast<QLabel*>(form->labelForField(password)), 1150);
  // The stored password is a hash: the box starts empty and, left empty, keeps it.
  if (m.IsPasswordStored()) password->setPlaceholderText(Text("(unchanged)"));
  const auto enable = [password, label](bool on) {
    password->setEnabled(on);
    label->setEnabled(on);
  };
  enable(m.m_bLimit != 0);
  QObject::connect(limit, &QCheckBox::toggled, password, enable);
}

void BuildFunctionKey(Form& f, CDlgOptionFunctionKeyModel& m) {
  f.Label("You can assign a feature to each function key.");
  auto* list = Named(new QTableWidget(FLEX_KEYS, 2, f.Page()), 1147);
  list->setHorizontalHeaderLabels({TextOf(11036), TextOf(10035)});
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  std::vector<QComboBox*> choices;
  for (int row = 0; row < FLEX_KEYS; ++row) {
    // Row 0 is F7, so row 3 is F10.
    list->setItem(row, 0, new QTableWidgetItem(QStringLiteral("F%1").arg(row + 7)));
    auto* choice = new QComboBox(list);
    // The blank first entry carries id 0, so a key whose id is 0 is found at index 0 and shows no
    // feature.
    choice->addItem(QString(), 0u);
    for (const FLEXFEATURE& feature : FLEX_FEATURES)
      choice->addItem(TextOf(feature.labelId), feature.commandId);
    const int at = choice->findData(m.m_ids[row]);
    if (at >= 0) {
      choice->setCurrentIndex(at);
    } else {
      // A command the list does not offer keeps its own label and id until another is chosen.
      const std::string text = ui::LoadString(m.m_ids[row]);
      // Without this entry the box would stay on the blank one at index 0, and Take would
      // overwrite the stored id with 0.
      choice->addItem(QString::fromStdString(CDlgOptionFunctionKeyModel::Label(text)),
                      m.m_ids[row]);
      choice->setCurrentIndex(choice->count() - 1);
    }
    list->setCellWidget(row, 1, choice);
    choices.push_back(choice);
  }
  f.Layout()->addWidget(list);
  f.OnTake([choices, &m] {
    for (int row = 0; row < FLEX_KEYS; ++row) m.m_ids[row] = choices[row]->currentData().toUInt();
  });
}

}  // namespace

// The CID and colour pages get their data from the document here, so CreateDialogWidget calls no
// LoadSettings for them. pColours is dereferenced and must not be null.
CDlgOption::CDlgOption(const OPTIONDOCUMENT& document, HWND parent)
    : CConsoleDialog(IDD_OPTION, parent),
      m_stationGroup(document.pConfigSession, document.showStationGroup),
      m_blockedCid(IDS_BLOCKED_CID_FULL, document.blockedCids),
      m_urgentCid(IDS_URGENT_CID_FULL, document.urgentCids),
      m_color(*document.pColours) {}

// Defined here because destroying m_forms needs the complete CPageForm type, which is defined
// above.
CDlgOption::~CDlgOption() = default;

// Each argument fills the next %s, and the search goes on behind the inserted text, so a %s inside
// an argument is left alone: "%s: %s" with "a%s" and "b" gives "a%s: b". Surplus arguments are
// ignored. A nonzero textId wins over text.
int CDlgOption::ShowBox(const OptionBox& box) {
  std::string text = box.textId ? ui::LoadString(box.textId) : box.text;
  std::size_t from = 0;
  for (const std::string& arg : box.args) {
    const auto at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, arg);
    from = at + arg.size();
  }
  return ::MessageBox(GetSafeHwnd(), text, ui::LoadString(IDS_APP_TITLE), box.type);
}

QDialog* CDlgOption::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Option");
  auto* layout = new QVBoxLayout(dialog);
  auto* tabs = Named(new QTabWidget(dialog), IDC_OPTION_TAB);
  // Every page name shows at once, on rows of buttons in place of one scrolling tab bar.
  auto* names = new QGridLayout;
  names->setSpacing(2);
  layout->addLayout(names);
  layout->addWidget(tabs);
  layout->addLayout(MakeButtons(dialog));
  tabs->tabBar()->hide();
  auto* pages = new QButtonGroup(dialog);
  for (int tab = 0; tab < OPTION_PAGES; ++tab) {
    auto* name = new QToolButton(dialog);
    name->setText(TextOf(IDS_OPTION_TAB_FIRST + tab));
    name->setCheckable(true);
    name->setAutoRaise(false);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pages->addButton(name, tab);
    // With seven names to a row, tab 9 lands in row 1, column 2.
    names->addWidget(name, tab / OPTION_NAMES_PER_ROW, tab % OPTION_NAMES_PER_ROW);
  }
  // A click changes the page, and a page change checks the name, so a change made in code also
  // marks the right button. setChecked does not emit idClicked, so the two do not loop. Both are
  // connected before any addTab, since adding the first page makes it current and checks its name.
  QObject::connect(pages, &QButtonGroup::idClicked, tabs, &QTabWidget::setCurrentIndex);
  QObject::connect(tabs, &QTabWidget::currentChanged, pages, [pages](int tab) {
    if (QAbstractButton* name = pages->button(tab)) name->setChecked(true);
  });

  // Every page reads its settings as it is made, in template order.
  m_general.LoadSettings();
  m_keyTelephone.LoadSettings();
  m_columns.LoadSettings();
  m_display.LoadSettings();
  m_toolbar.LoadSettings();
  m_stationGroup.LoadSettings();
  m_contactInfo.LoadSettings();
  m_callControl.LoadSettings();
  m_advanced.LoadSettings();
  m_functionKey.LoadSettings();

  const OptionBoxes boxes = [this](const OptionBox& box) { return ShowBox(box); };
  // The position in this array is the tab number, shared by the name buttons, the
  // IDS_OPTION_TAB_FIRST strings and GetPage. It needs an entry for each of the OPTION_PAGES, as
  // calling an empty std::function throws.
  const std::function<void(Form&)> builders[OPTION_PAGES] = {
      [this](Form& f) { BuildGeneral(f, m_general); },
      [this](Form& f) { BuildKeyTelephone(f, m_keyTelephone); },
      [this](Form& f) { BuildColumns(f, m_columns); },
      [this](Form& f) { BuildDisplay(f, m_display); },
      [this](Form& f) { BuildToolbar(f, m_toolbar); },
      [this](Form& f) { BuildStationGroup(f, m_stationGroup); },
      [this](Form& f) { BuildContactInfo(f, m_contactInfo); },
      [this](Form& f) { BuildCallControl(f, m_callControl); },
      [this, boxes](Form& f) {
        BuildCid(f, m_blockedCid,
                 {"Incoming Calls from CIDs on your Block List are dropped. These calls are "
                  "never delivered.",
                  1127, BLOCKED_CID_LIMIT, 1128, "Block List:", 1125, 1126},
                 boxes);
      },
      [this, boxes](Form& f) {
        BuildCid(f, m_urgentCid,
                 {"Use the Urgent/VIP List to make sure that incoming calls with the registered "
                  "CIDs are displayed in red.",
                  1129, 0, 1130, "Urgent/VIP List:", 1131, 1132},
                 boxes);
      },
      [this](Form& f) { BuildColor(f, m_color); },
      [this](Form& f) { BuildAdvanced(f, m_advanced); },
      [this](Form& f) { BuildFunctionKey(f, m_functionKey); },
  };
  for (int tab = 0; tab < OPTION_PAGES; ++tab) {
    // The form only points at its page; the tab widget owns the page through Qt's parent link.
    // m_forms grows in tab order, which GetPage relies on.
    auto form = std::make_unique<CPageForm>(new QWidget(tabs));
    builders[tab](*form);
    form->FinishBuild();
    tabs->addTab(form->Page(), TextOf(IDS_OPTION_TAB_FIRST + tab));
    m_forms.push_back(std::move(form));
  }
  return dialog;
}

BOOL CDlgOption::OnInitDialog() {
  if (auto* tabs = qobject_cast<QTabWidget*>(GetDlgItem(IDC_OPTION_TAB))) tabs->setCurrentIndex(0);
  return TRUE;
}

QWidget* CDlgOption::GetPage(OptionTab tab) const {
  return tab < static_cast<int>(m_forms.size()) ? m_forms[tab]->Page() : nullptr;
}

QWidget* CDlgOption::GetPageItem(OptionTab tab, int id) const {
  QWidget* page = GetPage(tab);
  return page ? page->findChild<QWidget*>(QString::number(id)) : nullptr;
}

// m_changes is reset on each call, so a field behind an unset flag holds just its default, and a
// receiver must look at the flag before the value.
void CDlgOption::ApplyChanges() {
  for (const auto& form : m_forms) form->Take();
  const OptionBoxes boxes = [this](const OptionBox& box) { return ShowBox(box); };
  OPTIONCHANGES& c = m_changes;
  c = {};
  const auto ask = [&](COptionPage& page, DWORD& flag) {
    // The flag is taken before SaveSettings, since after saving there may be no difference left to
    // find.
    flag = page.IsChanged() ? 1 : 0;
    if (flag) page.SaveSettings(boxes);
  };
  ask(m_general, c.m_bGeneralChanged);
  ask(m_keyTelephone, c.m_bKeyTelephoneChanged);
  ask(m_columns, c.m_bColumnsChanged);
  if (c.m_bColumnsChanged) {
    c.m_bHeldColumnsChanged = m_columns.m_bHeldChanged;
    c.m_bActiveColumnsChanged = m_columns.m_bActiveChanged;
    c.m_bIncomingColumnsChanged = m_columns.m_bIncomingChanged;
  }
  ask(m_display, c.m_bDisplayChanged);
  if (c.m_bDisplayChanged) c.m_bBlfTypeChanged = m_display.IsBlfTypeChanged();
  ask(m_toolbar, c.m_bToolbarChanged);
  ask(m_stationGroup, c.m_bStationGroupChanged);
  ask(m_contactInfo, c.m_bContactInfoChanged);
  ask(m_callControl, c.m_bCallControlChanged);
  ask(m_color, c.m_bColorChanged);
  c.m_bAdvancedChanged = m_advanced.IsChanged() ? 1 : 0;
  if (c.m_bAdvancedChanged) {
    // Not done through ask, because DropLimitWithoutPassword has to run between the check and the
    // save.
    m_advanced.DropLimitWithoutPassword();
    m_advanced.SaveSettings(boxes);
  }
  ask(m_functionKey, c.m_bFunctionKeyChanged);
  // CollectEntries must run before m_output is read. The CID lists are not saved through
  // SaveSettings; they go back to the caller even when unchanged, with the flag telling which.
  c.m_bBlockedCidChanged = m_blockedCid.CollectEntries();
  c.blockedCids = m_blockedCid.m_output;
  c.m_bUrgentCidChanged = m_urgentCid.CollectEntries();
  c.urgentCids = m_urgentCid.m_output;
  const auto& contact = m_contactInfo.m_values;
  // These four go out even when the page did not change, unlike the values below.
  c.dwExternal = contact.bExternal;
  c.dwInternal = contact.bInternal;
  c.dwOutbound = contact.bOutbound;
  c.dwCLI = contact.bCLI;
  // The saved values the engine takes, for the pages that saved them.
  if (c.m_bGeneralChanged) {
    const GENERALVALUES& general = m_general.m_values;
    c.strForwardTel = general.strForward;
    c.strDIDRedirect = general.strDidRedirect;
    c.strBlkCallsTo = TrimBlanks(general.strBlockedTarget);
    c.dwBlkAutoDrop = general.bAutoDrop;
  }
  if (c.m_bKeyTelephoneChanged) c.dwRealTimeUpdate = m_keyTelephone.m_values[5];
  if (c.m_bDisplayChanged) c.dwInfoHelp = m_display.m_values.bInfoHelp;
  if (c.m_bCallControlChanged) c.dwOnAnswer = m_callControl.m_nOnAnswer;
  if (c.m_bHeldColumnsChanged) c.dwHeldPark = m_columns.m_values.held[5];
}

void CDlgOption::OnOK() {
  // The takers read the live controls, so this must happen before Finish ends the dialog.
  ApplyChanges();
  Finish(IDOK);
}

QDialog* CDlgOptionPassword::CreateDialogWidget() {
  auto* dialog = new QDialog;
  SetWindowText("Enter the option password.");
  auto* form = new QFormLayout(dialog);
  QLineEdit* password = MakeEdit(dialog, IDC_OPTION_PASSWORD, OPTION_MAX_TEXT);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(password);
  form->addRow(MakeButtons(dialog));
  return dialog;
}

void CDlgOptionPassword::OnOK() {
  // Only a matching password finishes with IDOK; a wrong one shows the message, empties the box
  // and leaves the dialog open for another try.
  if (CheckOptionPassword(GetItemText(IDC_OPTION_PASSWORD))) {
    Finish(IDOK);
    return;
  }
  ::MessageBox(GetSafeHwnd(), ui::LoadString(IDS_INVALID_PASSWORD), ui::LoadString(IDS_APP_TITLE),
               MB_ICONHAND);
  SetItemText(IDC_OPTION_PASSWORD, "");
}

INT_PTR RunOptionDialog(const OPTIONDOCUMENT& document, HWND parent, OPTIONCHANGES* changes) {
  // With the limit on, the option dialog is not even constructed until the password is accepted;
  // otherwise the caller gets IDCANCEL.
  if (ReadOptionDword(OPT_OPTION_LIMIT) != 0) {
    CDlgOptionPassword password(parent);
    if (password.DoModal() != IDOK) return IDCANCEL;
  }
  CDlgOption dialog(document, parent);
  const INT_PTR result = dialog.DoModal();
  // The changes pointer is written only on OK and may be null; the changed pages have been saved
  // by then in either case.
  if (result == IDOK && changes) *changes = dialog.Changes();
  return result;
}
