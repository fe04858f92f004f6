// The dialogs as KESTREL's entry points find them in the application's process.
#include <type_traits>

#include "provider/dialogs/communication_params_dlg.h"
#include "provider_texts.h"
#include "ui/message_loop.h"
#include "win/debug.h"

extern "C" void KSPSettingsDialog(HWND owner, KSPSettingsDialogForm form) {
  // Widgets live on the GUI thread only.
  if (!ui::IsGuiThread()) {
    OutputDebugStringA(
        ">>> KESTREL's settings dialog is shown only on the application's GUI thread");
    return;
  }
  HWND parent = owner;
  if (!IsWindow(owner)) {
    parent = nullptr;
    if (form == KSPSettingsDialogForm::Configure)
      MessageBox(nullptr, "Failed to attach the Config Dialog Window", KSP_PROVIDER_TITLE,
                 MB_OK | MB_ICONEXCLAMATION);
  }
  CCommunicationParamsDlg dialog(form, parent);
  dialog.DoModal();
}

static_assert(std::is_same_v<decltype(&KSPSettingsDialog), KSPSettingsDialogProc>);
