#pragma once
// Thread numbering and queue lifetime shared by thread.cpp and message.cpp.
#include "win/types.h"

namespace win::detail {

DWORD NewThreadId();
void AdoptThreadId(DWORD id);  // run first on a thread that win::Thread started
bool CreateQueue(DWORD threadId);
void RemoveQueue(DWORD threadId);

}  // namespace win::detail
