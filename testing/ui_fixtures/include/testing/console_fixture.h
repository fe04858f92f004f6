#pragma once
// An in-process Console application with a frame of Console's window class and a plain
// document, as the console program builds it today.
#include <memory>

#include <gtest/gtest.h>
#include <QWidget>

#include "testing/gui_app.h"
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"

namespace console_test {

inline CCastrelTemplateClasses ConsoleClasses() {
  return CCastrelTemplateClasses{
      [] { return std::make_unique<CDocument>(); },
      [] { return std::make_unique<CMainFrame>(); },
      nullptr,
  };
}

// A running Console as a second instance finds it: a minimised frame of Console's window class
// with a dialog shown over it.
struct RunningConsoleWindows {
  CWnd frame;
  CWnd dialog;

  void Create(const char* title) {
    WNDCLASS wndClass;
    wndClass.lpszClassName = CASTREL_WINDOW_CLASS;
    ASSERT_NE(RegisterClass(&wndClass), 0);
    ASSERT_TRUE(frame.CreateEx(CASTREL_WINDOW_CLASS, title));
    frame.AttachWidget(new QWidget);
    ASSERT_TRUE(dialog.CreateEx(nullptr, "dialog", frame.GetSafeHwnd()));
    dialog.AttachWidget(new QWidget);
    dialog.ShowWindow(SW_SHOW);
    frame.ShowWindow(SW_MINIMIZE);
  }
};

}  // namespace console_test
