// Owns one findable window of the class given as argument, shown minimised, until it is
// stopped (or 30 s have passed). Prints "ready" once findable and each message it accepts.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "ui/window.h"

namespace {

constexpr UINT kAccepted = 0xBD0;

class HostWnd : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kAccepted) {
      std::printf("got %u %lu %ld\n", message, static_cast<unsigned long>(wParam),
                  static_cast<long>(lParam));
      std::fflush(stdout);
      return static_cast<LRESULT>(wParam + 100);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  bool AcceptsRemoteMessage(UINT message) const override { return message == kAccepted; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication app(argc, argv);
  WNDCLASS wndClass;
  wndClass.lpszClassName = argv[1];
  if (!RegisterClass(&wndClass)) return 3;
  HostWnd window;
  if (!window.CreateEx(argv[1], "host")) return 4;
  window.AttachWidget(new QWidget);
  window.ShowWindow(SW_MINIMIZE);
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer::singleShot(30000, &app, &QApplication::quit);
  return app.exec();
}
