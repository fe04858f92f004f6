#pragma once
// Where the provider's installation and configuration entry points show the link settings
// dialog ("IP Address", "Port No" and "DebugType"). The dialog needs the TAPI application's user
// interface, which KESTREL itself does not carry: an application that links KESTREL's dialogs
// exports them under KSP_SETTINGS_DIALOG_EXPORT, and the entry points find them there when no
// dialog was installed with KSPSetSettingsDialog. Without an owner window, or in a process
// without the dialogs, nothing is shown and the settings stay as they are.
#include "tapi/tapi.h"

enum class KSPSettingsDialogForm { Install, Configure };

using KSPSettingsDialogProc = void (*)(HWND owner, KSPSettingsDialogForm form);

// The name of the application's export, of type KSPSettingsDialogProc.
inline constexpr const char KSP_SETTINGS_DIALOG_EXPORT[] = "KSPSettingsDialog";

void KSPSetSettingsDialog(KSPSettingsDialogProc dialog);
// Shows the dialog modally over owner.
void KSPShowSettingsDialog(HWND owner, KSPSettingsDialogForm form);
