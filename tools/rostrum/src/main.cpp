// Rostrum: reports and statistics over the call log that Console writes. It takes no arguments.
#include <QApplication>

#include "rostrum/data_environment.h"
#include "rostrum/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  rostrum::frmMDIMain window(rostrum::DataEnvironment1::Instance());
  window.show();
  return app.exec();
}
