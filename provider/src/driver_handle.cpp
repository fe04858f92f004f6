/*
 * Hands out process-wide driver handles from an atomic counter, skipping two values.
 */
#include "provider/driver_handle.h"

#include <atomic>

DWORD KSPNewDriverHandle() {
  static std::atomic<DWORD> next{1};
  for (;;) {
    const DWORD handle = next.fetch_add(1);
    if (handle != 0 && handle != 0xFFFFFFFFu) return handle;
  }
}
