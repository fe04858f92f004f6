// The console program.
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"

int main(int argc, char** argv) {
  // The document's start (TAPI, lines, databases) and the first view join the template with
  // their own classes; until then the frame opens on a plain document with no views.
  CCastrelApp app(CCastrelTemplateClasses{
      [] { return std::make_unique<CDocument>(); },
      [] { return std::make_unique<CMainFrame>(); },
      nullptr,
  });
  return ui::RunApplication(app, argc, argv);
}
