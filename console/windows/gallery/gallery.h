#pragma once
// The picture gallery: with HARBORLINE_CONSOLE_GALLERY naming a folder, Console waits for the
// file "go" to appear in it, then saves a PNG of its main window at 1024x768 and 1920x1080 and of
// every dialog and option page, lists them in "index.txt" and writes "done". Dialogs are shown
// and closed with Cancel, so nothing they would change is touched.
#include <string>

class CMainFrame;

inline constexpr const char* CONSOLE_GALLERY_ENV = "HARBORLINE_CONSOLE_GALLERY";

// Starts waiting for the folder's "go" when the environment names a folder.
void StartGalleryWhenAsked(CMainFrame& frame);
