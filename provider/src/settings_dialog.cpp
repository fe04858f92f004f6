#include "provider/settings_dialog.h"

#include <dlfcn.h>

#include <atomic>

#include "link/trace.h"

namespace {
std::atomic<KSPSettingsDialogProc> gSettingsDialog{nullptr};

// The dialogs of the application this library was loaded into, when it links them.
KSPSettingsDialogProc ApplicationDialog() {
  return reinterpret_cast<KSPSettingsDialogProc>(dlsym(RTLD_DEFAULT, KSP_SETTINGS_DIALOG_EXPORT));
}
}  // namespace

void KSPSetSettingsDialog(KSPSettingsDialogProc dialog) { gSettingsDialog = dialog; }

void KSPShowSettingsDialog(HWND owner, KSPSettingsDialogForm form) {
  // A script installs and configures without a window: it must never wait on a dialog.
  if (owner == nullptr) {
    KSPTrace(0,
             ">>> KESTREL shows no settings dialog without an owner window; the link settings "
             "are unchanged");
    return;
  }
  KSPSettingsDialogProc dialog = gSettingsDialog;
  if (dialog == nullptr) dialog = ApplicationDialog();
  if (dialog == nullptr) {
    KSPTrace(0,
             ">>> KESTREL has no settings dialog in this process; the link settings are "
             "unchanged");
    return;
  }
  dialog(owner, form);
}
