#pragma once
// Ravelin, the uninstall extension: the uninstaller loads libravelin.so and calls these two.
#include "tapi/tapi.h"

extern "C" {

// Removes the ODBC entries listed in "_MORVEN.LOG" beside the library (its folder taken from
// the process's "-c" argument) and KESTREL's registration in the telephony provider list.
// Always 0.
int UninstInitialize(HWND hwndOwner);
// Always 0.
int UninstUnInitialize();
}
