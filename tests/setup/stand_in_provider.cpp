// A provider library with no dialogs, registered beside KESTREL so that its entry must stay.
#include "tapi/tspi.h"

extern "C" LONG TSPI_providerRemove(HWND, DWORD) { return 0; }
