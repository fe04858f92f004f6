#pragma once
// An in-process Console application with a frame of Console's window class and a plain
// document, as the console program builds it today.
#include <memory>

#include "console/castrel_app.h"
#include "gui_app.h"
#include "windows/main_frame.h"

namespace console_test {

inline CCastrelTemplateClasses ConsoleClasses() {
  return CCastrelTemplateClasses{
      [] { return std::make_unique<CDocument>(); },
      [] { return std::make_unique<CMainFrame>(); },
      nullptr,
  };
}

}  // namespace console_test
