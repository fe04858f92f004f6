/*
 * Runs the main window, whose menus open report and statistics windows in an MDI area and show the
 * about box. The table behind the Run menu gives each item its object name, its text and the form
 * that ShowChild opens. ShowChild keeps one subwindow per form name in m_children, activating a
 * visible one and otherwise building a new one; the guarded pointers there turn null once Qt
 * deletes a subwindow. On closing, the children are destroyed before the shared data environment
 * is closed.
 */
#include "rostrum/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "rostrum/form_layout.h"
#include "rostrum/forms.h"
#include "rostrum/string_ids.h"
#include "ui/strings.h"

namespace rostrum {
namespace {

QString Text(UINT id) { return QString::fromStdString(ui::LoadString(id)); }

// The form must be frmStat or a name in kReportForms; for anything else ShowChild opens nothing.
struct MenuItem {
  const char* name;
  UINT textId;
  const char* form;  // the child window it shows
};

// The Run menu in its order.
constexpr MenuItem kRunItems[] = {
    {"mnuRunStat", IDS_STATISTICS, "frmStat"},
    {"mnuRunTotal", 111, "frmTotal"},
    {"mnuRunInbound", 112, "frmInbound"},
    {"mnuRunOutbound", 113, "frmOutbound"},
    {"mnuRunTrunk", 114, "frmTrunk"},
    {"mnuRunStation", 115, "frmStation"},
    {"mnuRunDid", 116, "frmDID"},
    {"mnuRunTel", 117, "frmTel"},
    {"mnuRunXfer", 118, "frmXfer"},
};

// The item starts without text; MDIForm_Load finds it by its object name and sets the text.
QAction* AddItem(QMenu* menu, const char* name) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(QLatin1String(name));
  return action;
}

}  // namespace

dlgAbout::dlgAbout() : CDialog(0) {}

QDialog* dlgAbout::CreateDialogWidget() {
  auto* dialog = new QDialog;
  dialog->setObjectName(QStringLiteral("dlgAbout"));
  dialog->resize(PixelsX(6015), PixelsY(1455));
  auto* picture = new QLabel(dialog);
  picture->setObjectName(QStringLiteral("Picture1"));
  picture->setPixmap(
      dialog->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  PlaceInTwips(picture, 240, 240, 720, 720);
  // The numbers do not follow the order on screen: Label3 is the middle line.
  const struct {
    const char* name;
    double top;
  } lines[] = {{"Label1", 240}, {"Label3", 540}, {"Label2", 840}};
  for (const auto& line : lines) {
    auto* label = new QLabel(dialog);
    label->setObjectName(QLatin1String(line.name));
    PlaceInTwips(label, 1200, line.top, 3360, 255);
  }
  QWidget* ok = ui::MakeCommandButton(dialog, QString(), IDOK, GetSafeHwnd());
  ok->setObjectName(QStringLiteral("OKButton"));
  PlaceInTwips(ok, 4680, 120, 1215, 375);
  return dialog;
}

BOOL dlgAbout::OnInitDialog() {
  QWidget* dialog = GetWidget();
  dialog->setWindowTitle(Text(IDS_ABOUT_CAPTION));
  // Setting the text as a property works without knowing the button's concrete class here.
  dialog->findChild<QWidget*>(QStringLiteral("OKButton"))->setProperty("text", Text(IDS_OK));
  dialog->findChild<QLabel*>(QStringLiteral("Label1"))->setText(Text(IDS_ABOUT_NAME));
  dialog->findChild<QLabel*>(QStringLiteral("Label2"))->setText(Text(IDS_ABOUT_LINE2));
  dialog->findChild<QLabel*>(QStringLiteral("Label3"))->setText(Text(IDS_ABOUT_LINE3));
  // Each line whole, with OK beyond the longest at the design's distance.
  int linesEnd = 0;
  for (const char* name : {"Label1", "Label2", "Label3"}) {
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    linesEnd = std::max(linesEnd, label->geometry().right() + 1);
  }
  QWidget* ok = dialog->findChild<QWidget*>(QStringLiteral("OKButton"));
  // The labels end at 1200 + 3360 = 4560 twips in the design, so OK keeps a gap of 120. It moves
  // only to the right, and the dialog then widens to leave 120 beyond it.
  ok->move(std::max(ok->x(), linesEnd + PixelsX(4680 - 4560)), ok->y());
  dialog->resize(std::max(dialog->width(), ok->geometry().right() + 1 + PixelsX(120)),
                 dialog->height());
  return TRUE;
}

frmMDIMain::frmMDIMain(DataEnvironment1& environment, QWidget* parent)
    : QMainWindow(parent), m_environment(environment), m_mdiArea(new QMdiArea(this)) {
  setObjectName(QStringLiteral("frmMDIMain"));
  setWindowTitle(QLatin1String(kMainCaption));
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  setCentralWidget(m_mdiArea);
  QMenu* file = menuBar()->addMenu(QString());
  file->setObjectName(QStringLiteral("mnuFile"));
  connect(AddItem(file, "mnuFileExit"), &QAction::triggered, this, [this] { mnuFileExit_Click(); });
  QMenu* run = menuBar()->addMenu(QString());
  run->setObjectName(QStringLiteral("mnuRun"));
  for (const MenuItem& item : kRunItems) {
    const std::string form = item.form;
    connect(AddItem(run, item.name), &QAction::triggered, this, [this, form] { ShowChild(form); });
  }
  QMenu* help = menuBar()->addMenu(QString());
  help->setObjectName(QStringLiteral("mnuHelp"));
  connect(AddItem(help, "mnuHelpInfo"), &QAction::triggered, this, [this] { mnuHelpInfo_Click(); });
  // A temporary minimum makes sizeHint allow for the area's design size, 556 x 414 pixels at 15
  // twips a pixel. Lifting it after the resize lets the window be made smaller again.
  m_mdiArea->setMinimumSize(PixelsX(8340), PixelsY(6210));
  resize(sizeHint());
  m_mdiArea->setMinimumSize(0, 0);
  MDIForm_Load();
}

frmMDIMain::~frmMDIMain() = default;

void frmMDIMain::MDIForm_Load() {
  // Tries the name both as a menu and as an action and skips whichever does not exist, so one call
  // serves either kind.
  const auto setText = [this](const char* name, UINT id) {
    if (auto* menu = menuBar()->findChild<QMenu*>(QLatin1String(name))) menu->setTitle(Text(id));
    if (auto* action = findChild<QAction*>(QLatin1String(name))) action->setText(Text(id));
  };
  setText("mnuFile", IDS_MENU_FILE);
  setText("mnuFileExit", IDS_MENU_FILE_EXIT);
  setText("mnuRun", IDS_MENU_RUN);
  for (const MenuItem& item : kRunItems) setText(item.name, item.textId);
  setText("mnuHelp", IDS_MENU_HELP);
  setText("mnuHelpInfo", IDS_MENU_HELP_INFO);
}

void frmMDIMain::mnuFileExit_Click() { close(); }

void frmMDIMain::mnuHelpInfo_Click() {
  dlgAbout dialog;
  dialog.SetWindowText(ui::LoadString(IDS_ABOUT_CAPTION));
  dialog.DoModal();
}

// Null when the form was never opened or its window has since been deleted. The cast holds because
// ShowChild puts nothing but PeriodForms into these subwindows.
PeriodForm* frmMDIMain::Child(const std::string& form) const {
  const auto found = m_children.find(form);
  if (found == m_children.end() || !found->second) return nullptr;
  return static_cast<PeriodForm*>(found->second->widget());
}

PeriodForm* frmMDIMain::ShowChild(const std::string& name) {
  // Adds an empty entry for a new name, which is why an unknown name is erased again below.
  QPointer<QMdiSubWindow>& sub = m_children[name];
  if (sub && sub->isVisible()) {
    m_mdiArea->setActiveSubWindow(sub);
    sub->raise();
    sub->widget()->setFocus();
    return static_cast<PeriodForm*>(sub->widget());
  }
  // A subwindow that still exists but is hidden is given up, and a fresh one takes over its entry.
  if (sub) sub->close();
  PeriodForm* form = nullptr;
  if (name == "frmStat") {
    form = new frmStat(m_environment);
  } else if (const ReportFormInfo* info = FindReportForm(name)) {
    form = new frmReport(*info, m_environment);
  } else {
    m_children.erase(name);
    return nullptr;
  }
  // Closing the window ends it; its menu item opens it afresh.
  sub = m_mdiArea->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Sizing comes before Form_Load, which records the subwindow's outer size as the layout
  // baseline; a later first sizing would count as a resize and move the controls. The title is
  // copied afterwards because Form_Load sets it.
  sub->adjustSize();
  FitChild(sub);
  form->Form_Load();
  sub->setWindowTitle(form->windowTitle());
  sub->show();
  return form;
}

void frmMDIMain::FitChild(QMdiSubWindow* sub) {
  // The main window grows, within the screen, so that the new window shows whole.
  if (!isMaximized() && !isFullScreen()) {
    const QSize room = m_mdiArea->viewport()->size();
    // Adds just what is lacking in each direction: a 700 x 400 child in a room of 556 x 414 widens
    // a 600 x 500 main window to 744 x 500.
    QSize wanted = size() + (sub->size() - room).expandedTo(QSize(0, 0));
    if (const QScreen* screen = this->screen())
      wanted = wanted.boundedTo(screen->availableGeometry().size()).expandedTo(size());
    if (wanted != size()) resize(wanted);
  }
  // Measured again, since the resize above may have changed the room.
  const QSize room = m_mdiArea->viewport()->size();
  QPoint place = sub->pos();
  // Shifts the child back inside, but not past 0, so the top left corner of one that is too large
  // stays in view. At x 100, a width of 500 in a room of 556 moves it to 56.
  if (place.x() + sub->width() > room.width()) place.setX(std::max(0, room.width() - sub->width()));
  if (place.y() + sub->height() > room.height())
    place.setY(std::max(0, room.height() - sub->height()));
  sub->move(place);
}

void frmMDIMain::closeEvent(QCloseEvent* event) {
  // Every child closes first and lets go of its rows.
  m_mdiArea->closeAllSubWindows();
  // Closing leaves the deletion to the event loop, so the remaining subwindows are deleted here at
  // once; the report forms then drop their rows before the environment closes.
  for (auto& [name, sub] : m_children) {
    if (sub) delete sub.data();
  }
  m_children.clear();
  m_environment.Close();
  event->accept();
}

}  // namespace rostrum
