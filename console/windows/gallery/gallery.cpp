/*
 * Takes pictures of the running program: the main window in several states, its dialogs and a
 * message box, saved as PNG files with an index. It starts only when an environment variable names
 * a folder, and then waits until a file called "go" appears there. The run drives the real windows
 * on the GUI thread, pumping events before each picture so that they are painted, and puts back
 * most of what it changes for one picture before the next. Each saved picture adds a row to a
 * shared list, which is written out at the end, followed by a file called "done".
 */
#include "windows/gallery/gallery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTabWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "console/command_ids.h"
#include "console/tapi_line.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/app/castrel_document.h"
#include "windows/app/main_frame.h"
#include "windows/app/widget_ui.h"
#include "windows/blf/view_blf.h"
#include "windows/calllist/call_drag.h"
#include "windows/dialogs/about_dlg.h"
#include "windows/dialogs/dlg_init_msg.h"
#include "windows/dialogs/dlg_new_lamp.h"
#include "windows/held/view_held.h"
#include "windows/incoming/view_incoming.h"
#include "windows/options/dlg_option.h"

namespace {

constexpr int GO_POLL_MS = 300;

// Lets layouts, pending updates and paints run before a picture is taken.
void Settle() {
  // One pass is not enough, because handling an event can post others: a resize leads to a layout,
  // which leads to a paint. Five rounds let such chains run out without looping forever on a
  // window that keeps posting.
  for (int round = 0; round < 5; ++round) {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
  }
}

// Lives for a single Run. It borrows the frame, which must outlive it, and collects the index rows
// as the pictures are taken.
class CGallery {
 public:
  CGallery(CMainFrame& frame, QString folder) : m_frame(frame), m_folder(std::move(folder)) {}

  // The order counts. The orbit and drag pictures need the 1024x768 that their titles state, and
  // the operator's size comes back before the dialogs. The refused command comes after them, so
  // its message cannot show in earlier pictures, and the index is last because it needs every row.
  void Run() {
    QWidget* main = m_frame.GetWidget();
    const QSize stored = main->size();
    for (const QSize& size : {QSize(1024, 768), QSize(1920, 1080)}) {
      main->resize(size);
      Settle();
      Save(main, QStringLiteral("main-%1x%2").arg(size.width()).arg(size.height()),
           QStringLiteral("Main window at %1x%2").arg(size.width()).arg(size.height()));
    }
    main->resize(QSize(1024, 768));
    Settle();
    RunOrbitKeys();
    RunDropMarks();
    main->resize(stored);
    Settle();
    RunDialogs();
    RunRefusal();
    WriteIndex();
  }

 private:
  // Takes the file name without its ending. grab renders the widget itself, so other windows lying
  // over it do not show. A picture that could not be saved still gets its row, marked "(not
  // saved)", so the index shows the gap.
  void Save(QWidget* widget, const QString& file, const QString& title) {
    const QString path = m_folder + QLatin1Char('/') + file + QStringLiteral(".png");
    const bool saved = widget->grab().save(path, "PNG");
    m_index.push_back(file + QStringLiteral(".png\t") + title +
                      (saved ? QString() : QStringLiteral(" (not saved)")));
  }

  // A part of a widget, enlarged so that a few pixels' difference shows.
  void SaveEnlarged(QWidget* widget, const QRect& part, const QString& file, const QString& title) {
    const QString path = m_folder + QLatin1Char('/') + file + QStringLiteral(".png");
    const QPixmap picture = widget->grab(part);
    // scaled uses the fast transformation by default, which repeats pixels rather than blending
    // them, so a one-pixel line becomes a sharp line three pixels wide. A null picture, from an
    // empty part for instance, is reported as not saved.
    const bool saved = !picture.isNull() && picture.scaled(picture.size() * 3).save(path, "PNG");
    m_index.push_back(file + QStringLiteral(".png\t") + title +
                      (saved ? QString() : QStringLiteral(" (not saved)")));
  }

  // The held pane's orbit keys free and parked (the office parked a call in orbit 5), then with
  // the keyboard on a free key and on the parked one, as Tab brings it there.
  void RunOrbitKeys() {
    auto* held = dynamic_cast<CViewHeld*>(m_frame.GetPane(ConsoleView::Held));
    QWidget* body = held ? held->GetBody() : nullptr;
    // A missing held pane makes body null, and that test comes first, so held is not used when it
    // is null. Hidden orbit keys end the step without pictures or index rows.
    if (!body || !held->GetOrbitButton(0) || !held->GetOrbitButton(0)->isVisible()) return;
    QWidget* before = QApplication::focusWidget();
    // The rectangle spans the first to the tenth key plus two pixels on each side, which leaves
    // room for a focus frame at the edge. geometry() is in the parent's coordinates, so it fits
    // the grab of body only while the keys are direct children of body.
    const QRect keys = held->GetOrbitButton(0)
                           ->geometry()
                           .united(held->GetOrbitButton(9)->geometry())
                           .adjusted(-2, -2, 2, 2);
    Save(body, QStringLiteral("held-pane"), QStringLiteral("Held pane with the orbit keys"));
    SaveEnlarged(body, keys, QStringLiteral("orbit-keys-free-and-parked"),
                 QStringLiteral("Orbit keys, enlarged 3x: free, and orbit 5 parked"));
    const struct {
      int slot;
      const char* file;
      const char* title;
    } focused[] = {
        {2, "orbit-keys-free-focused", "Orbit keys, enlarged 3x: the keyboard on free 2"},
        {5, "orbit-keys-parked-focused", "Orbit keys, enlarged 3x: the keyboard on parked 5"}};
    for (const auto& f : focused) {
      // The Tab reason matters, since a style may draw its focus mark only for focus that came
      // from the keyboard.
      held->GetOrbitButton(f.slot)->setFocus(Qt::TabFocusReason);
      Settle();
      SaveEnlarged(body, keys, QString::fromUtf8(f.file), QString::fromUtf8(f.title));
    }
    // Gives the keyboard back to the widget that had it, so later pictures do not show a focused
    // orbit key.
    if (before) before->setFocus(Qt::OtherFocusReason);
    Settle();
  }

  // The connected call as if dragged: over a lamp, over the held pane.
  void RunDropMarks() {
    // Without this document type, its line object or a connected call there is nothing to drag,
    // and the step is left out.
    auto* document = dynamic_cast<CCastrelDocument*>(m_frame.GetActiveDocument());
    CTAPILine* tapi = document ? document->GetTapiLine() : nullptr;
    const int connected = tapi ? tapi->GetConnectedCallIndex() : -1;
    if (connected < 0) return;
    // No real drag is started, so no QDrag takes over the data; the unique_ptr frees it when the
    // function ends.
    std::unique_ptr<QMimeData> call(MakeCallDragData(static_cast<int>(IDD_ACTIVE), connected));
    QWidget* main = m_frame.GetWidget();
    if (auto* blf = dynamic_cast<CViewBLF*>(m_frame.GetPane(ConsoleView::BLF))) {
      // Index 1 is the second lamp, as the title says. The BLF view shows either cards or a list,
      // so the rectangle comes from the card's widget or from the list item, and its centre serves
      // as the drop point.
      const QRect lamp = blf->GetMode().IsCards() && blf->GetCard(1)
                             ? blf->GetCard(1)->GetWidget()->geometry()
                             : blf->GetList().GetItemRect(1);
      blf->MarkDrop(call.get(), true, lamp.center());
      Settle();
      Save(main, QStringLiteral("main-drag-over-lamp"),
           QStringLiteral("Main window at 1024x768, the connected call dragged over lamp 2"));
      // Cleared before the held pane is marked, otherwise the next picture would show both marks.
      blf->ClearDropMark();
    }
    if (auto* held = dynamic_cast<CViewHeld*>(m_frame.GetPane(ConsoleView::Held))) {
      CDragItem item(static_cast<int>(IDD_ACTIVE));
      item.SetIndex(connected);
      held->MarkDrop(item);
      Settle();
      Save(
          main, QStringLiteral("main-drag-over-held"),
          QStringLiteral("Main window at 1024x768, the connected call dragged over the held pane"));
      held->ClearDropMark();
    }
    Settle();
  }

  // The first modal box that opens while open runs is pictured and closed.
  void SaveBox(const QString& file, const QString& title, const std::function<void()>& open) {
    // The timer has to be set before open runs, because open does not return while its box is up.
    // The box's own event loop fires the timer, and reject() then ends that loop and lets open
    // return. If no dialog is up at that moment, nothing is saved.
    QTimer::singleShot(BOX_WAIT_MS, [this, file, title] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box) return;
      Settle();
      Save(box, file, QStringLiteral("%1 \"%2\"").arg(title, box->windowTitle()));
      box->reject();
    });
    open();
  }

  // A command the exchange refuses (the script has it refuse the next hold): the beep and the
  // reason in the status bar's message pane.
  void RunRefusal() {
    QWidget* main = m_frame.GetWidget();
    main->resize(QSize(1024, 768));
    m_frame.SendMessage(WM_COMMAND, ID_CALL_HOLD, 0);
    QElapsedTimer waited;
    waited.start();
    // The whole time is waited out, as nothing here tells when the refusal has come. Events are
    // handled meanwhile so that the answer can reach the window, and the short sleep keeps the
    // loop from using a full processor core.
    while (waited.elapsed() < REFUSAL_WAIT_MS) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(20);
    }
    Settle();
    Save(main, QStringLiteral("main-refused-hold"),
         QStringLiteral("Main window at 1024x768 after a hold the exchange refused"));
    if (QWidget* bar = m_frame.GetStatusBar().GetWidget())
      Save(bar, QStringLiteral("status-bar-refused-hold"),
           QStringLiteral("Status bar after a hold the exchange refused"));
  }

  // Every modal dialog is shown, pictured (the option dialog page by page) and cancelled.
  INT_PTR Picture(CDialog& dialog) {
    QWidget* widget = dialog.GetWidget();
    if (!widget) return IDCANCEL;
    widget->show();
    Settle();
    const QString caption = widget->windowTitle();
    const QString file = QStringLiteral("dialog-%1").arg(m_name);
    if (auto* options = dynamic_cast<CDlgOption*>(&dialog)) {
      auto* tabs = qobject_cast<QTabWidget*>(options->GetDlgItem(IDC_OPTION_TAB));
      // Page numbers start at 1 and are padded to two digits, so the files sort in page order: the
      // first page of "options" is saved as "dialog-options-page01.png". Without a tab control no
      // page is pictured.
      for (int page = 0; tabs && page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        Settle();
        Save(widget, QStringLiteral("%1-page%2").arg(file).arg(page + 1, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1, page \"%2\"").arg(caption, tabs->tabText(page)));
      }
    } else {
      Save(widget, file, QStringLiteral("Dialog \"%1\"").arg(caption));
    }
    widget->hide();
    return IDCANCEL;
  }

  void RunDialogs() {
    auto* document = dynamic_cast<CCastrelDocument*>(m_frame.GetActiveDocument());
    if (!document) return;
    CWidgetUi ui;
    // From here until the handler is cleared, modal dialogs go to Picture instead of waiting for
    // the operator.
    ui::SetModalDialogHandler([this](CDialog& dialog) { return Picture(dialog); });
    // The name must be set before open runs, since Picture reads it while the dialog is up. It
    // stays the same for the whole call, so a second dialog opened by the same call would be saved
    // under the same file name.
    const auto as = [this](const char* name, const std::function<void()>& open) {
      m_name = QString::fromUtf8(name);
      open();
    };
    int line = 0;
    as("about", [&] { ui.ShowDialog(IDD_ABOUTBOX); });
    as("phone-lines", [&] { ui.SelectExtension(*document->GetTapiLine(), FALSE, &line); });
    as("new-group", [&] { ui.NewGroup(document->m_BLFGroups); });
    // This and the other choice variables only give the dialogs somewhere to put an answer; the
    // values are not used afterwards.
    SAVECONTACTCHOICE contact{};
    as("save-contact", [&] { ui.SaveContact({"Customers", "Suppliers"}, &contact); });
    as("station-password", [&] { ui.StationPassword(); });
    as("warning", [&] { ui.Warning(IDS_GALLERY_WARNING); });
    as("log-in", [&] { ui.LogIn(); });
    NUMBERLISTCHOICE choice{};
    const std::vector<std::string> numbers{"01632960123", "01632960456", "201"};
    as("call-back-list", [&] { ui.CallBackList(numbers, &choice); });
    as("message-waiting", [&] { ui.MessageWaiting(numbers, nullptr, &choice); });
    std::string number;
    as("forward-number", [&] { ui.ForwardNumber(&number); });
    DWORD plan = 0;
    as("ring-plan", [&] { ui.RingPlan(&plan); });
    as("new-lamp", [&] { document->NewLamp(NEWLAMP_ADD_DEVICE, 0, ""); });
    as("new-speed-dial", [&] { document->NewLamp(NEWLAMP_ADD_SPEED_DIAL, 0, ""); });
    OPTIONCHANGES changes;
    as("options", [&] { ui.Options(*document, &changes); });
    // The handler captures this object, which is gone soon after Run ends, so it must not stay
    // installed.
    ui::SetModalDialogHandler({});

    if (ui.ShowSendMessage()) {
      // This dialog does not hold up its caller, so it is found as the active window. If the main
      // window is still the active one, no picture is taken, which keeps the frame from being
      // saved and hidden in its place.
      if (QWidget* widget = QApplication::activeWindow(); widget && widget != m_frame.GetWidget()) {
        Settle();
        Save(widget, QStringLiteral("dialog-send-message"),
             QStringLiteral("Dialog \"%1\"").arg(widget->windowTitle()));
        widget->hide();
      }
    }
    SaveBox(QStringLiteral("box-settings-not-stored"),
            QStringLiteral("Message box when settings could not be stored"), [this] {
              MessageBox(m_frame.GetSafeHwnd(), OPTION_NOT_APPLIED_TEXT,
                         ui::LoadString(IDS_APP_TITLE), MB_OK);
            });
    CDlgInitMsg init;
    if (init.Create()) {
      init.SetProgressText(IDS_INITIALIZING);
      init.ShowWindow(SW_SHOWNORMAL);
      Settle();
      Save(init.GetWidget(), QStringLiteral("dialog-start-up"),
           QStringLiteral("Start-up window \"%1\"").arg(init.GetWidget()->windowTitle()));
      init.SendMessage(WM_CLOSE);
    }
  }

  // Leaving the inner block ends the stream and flushes its rows, so they are in index.txt before
  // "done" is created. A program watching the folder can wait for "done" and then read the rest.
  // It means that the run is over, not that every picture was saved.
  void WriteIndex() {
    QFile index(m_folder + QStringLiteral("/index.txt"));
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
      QTextStream out(&index);
      for (const QString& row : m_index) out << row << '\n';
    }
    QFile done(m_folder + QStringLiteral("/done"));
    if (done.open(QIODevice::WriteOnly)) done.write("done\n");
  }

  // The log-in warning, as Console shows it.
  static constexpr UINT IDS_GALLERY_WARNING = 10116;
  // How long a box stays before it is pictured, and how long the refusal may take to come back.
  static constexpr int BOX_WAIT_MS = 300;
  static constexpr int REFUSAL_WAIT_MS = 2000;

  CMainFrame& m_frame;
  QString m_folder;
  QString m_name;
  // One row per picture: the file name, a tab and the title, in the order the pictures were taken.
  std::vector<QString> m_index;
};

}  // namespace

// Does nothing when the variable is unset or empty. The folder is created at once, so that "go"
// can be put into it. The timer belongs to the frame's widget and ends with it, and its callback
// keeps a reference to frame, which must live at least as long as that widget.
void StartGalleryWhenAsked(CMainFrame& frame) {
  const char* folder = std::getenv(CONSOLE_GALLERY_ENV);
  if (!folder || !*folder) return;
  QWidget* widget = frame.GetWidget();
  auto* poll = new QTimer(widget);
  const QString path = QString::fromUtf8(folder);
  QDir().mkpath(path);
  QObject::connect(poll, &QTimer::timeout, widget, [poll, path, &frame] {
    if (!QFile::exists(path + QStringLiteral("/go"))) return;
    // Stopped before the run because Run handles events itself: a live timer could fire inside it
    // and start a second gallery. It is not started again, so a process makes one gallery at most.
    // Removing "go" keeps the next start from taking pictures unasked.
    poll->stop();
    QFile::remove(path + QStringLiteral("/go"));
    CGallery(frame, path).Run();
  });
  poll->start(GO_POLL_MS);
}
