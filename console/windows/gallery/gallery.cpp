#include "windows/gallery/gallery.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ui/dialog.h"
#include "ui/strings.h"
#include "windows/app/castrel_document.h"
#include "windows/app/main_frame.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/about_dlg.h"
#include "windows/dialogs/dlg_init_msg.h"
#include "windows/dialogs/dlg_new_lamp.h"
#include "windows/options/dlg_option.h"

namespace {

constexpr int GO_POLL_MS = 300;

// Lets layouts, pending updates and paints run before a picture is taken.
void Settle() {
  for (int round = 0; round < 5; ++round) {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
  }
}

class CGallery {
 public:
  CGallery(CMainFrame& frame, QString folder) : m_frame(frame), m_folder(std::move(folder)) {}

  void Run() {
    QWidget* main = m_frame.GetWidget();
    const QSize stored = main->size();
    for (const QSize& size : {QSize(1024, 768), QSize(1920, 1080)}) {
      main->resize(size);
      Settle();
      Save(main, QStringLiteral("main-%1x%2").arg(size.width()).arg(size.height()),
           QStringLiteral("Main window at %1x%2").arg(size.width()).arg(size.height()));
    }
    main->resize(stored);
    Settle();
    RunDialogs();
    WriteIndex();
  }

 private:
  void Save(QWidget* widget, const QString& file, const QString& title) {
    const QString path = m_folder + QLatin1Char('/') + file + QStringLiteral(".png");
    const bool saved = widget->grab().save(path, "PNG");
    m_index.push_back(file + QStringLiteral(".png\t") + title +
                      (saved ? QString() : QStringLiteral(" (not saved)")));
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
    ui::SetModalDialogHandler([this](CDialog& dialog) { return Picture(dialog); });
    const auto as = [this](const char* name, const std::function<void()>& open) {
      m_name = QString::fromUtf8(name);
      open();
    };
    int line = 0;
    as("about", [&] { ui.ShowDialog(IDD_ABOUTBOX); });
    as("phone-lines", [&] { ui.SelectExtension(*document->GetTapiLine(), FALSE, &line); });
    as("new-group", [&] { ui.NewGroup(document->m_BLFGroups); });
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
    ui::SetModalDialogHandler({});

    if (ui.ShowSendMessage()) {
      if (QWidget* widget = QApplication::activeWindow(); widget && widget != m_frame.GetWidget()) {
        Settle();
        Save(widget, QStringLiteral("dialog-send-message"),
             QStringLiteral("Dialog \"%1\"").arg(widget->windowTitle()));
        widget->hide();
      }
    }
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

  CMainFrame& m_frame;
  QString m_folder;
  QString m_name;
  std::vector<QString> m_index;
};

}  // namespace

void StartGalleryWhenAsked(CMainFrame& frame) {
  const char* folder = std::getenv(CONSOLE_GALLERY_ENV);
  if (!folder || !*folder) return;
  QWidget* widget = frame.GetWidget();
  auto* poll = new QTimer(widget);
  const QString path = QString::fromUtf8(folder);
  QDir().mkpath(path);
  QObject::connect(poll, &QTimer::timeout, widget, [poll, path, &frame] {
    if (!QFile::exists(path + QStringLiteral("/go"))) return;
    poll->stop();
    QFile::remove(path + QStringLiteral("/go"));
    CGallery(frame, path).Run();
  });
  poll->start(GO_POLL_MS);
}
