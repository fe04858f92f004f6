#pragma once
// Where the provider's installation and configuration entry points show the link settings
// dialog ("IP Address" and "Port No"). The dialog lives in the client's user interface layer,
// which installs it here; until one is installed the entry points leave the settings as they
// are and say so in the trace.
#include "tapi/tapi.h"

enum class KSPSettingsDialogForm { Install, Configure };

using KSPSettingsDialogProc = void (*)(HWND owner, KSPSettingsDialogForm form);

void KSPSetSettingsDialog(KSPSettingsDialogProc dialog);
// Shows the installed dialog modally over owner.
void KSPShowSettingsDialog(HWND owner, KSPSettingsDialogForm form);
