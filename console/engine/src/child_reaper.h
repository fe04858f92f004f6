#pragma once
// Collects the programs Console started once they end, so that none lingers as a zombie while
// Console runs. One thread waits for them while any is left; it ends with the last one, or when
// Console ends (those still running then belong to whoever adopts orphans).
#include <sys/types.h>

namespace console_detail {

void ReapWhenEnded(pid_t pid);

}  // namespace console_detail
