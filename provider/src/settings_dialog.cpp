#include "provider/settings_dialog.h"

#include <atomic>

#include "link/trace.h"

namespace {
std::atomic<KSPSettingsDialogProc> gSettingsDialog{nullptr};
}  // namespace

void KSPSetSettingsDialog(KSPSettingsDialogProc dialog) { gSettingsDialog = dialog; }

void KSPShowSettingsDialog(HWND owner, KSPSettingsDialogForm form) {
  if (const KSPSettingsDialogProc dialog = gSettingsDialog) {
    dialog(owner, form);
    return;
  }
  KSPTrace(0, ">>> KESTREL has no settings dialog in this process; the link settings are unchanged");
}
