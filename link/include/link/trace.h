#pragma once
// KESTREL's trace: printf-style lines with a level (0 key lines, 2 routine lines).
#include "win/types.h"

void KSPTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
