#pragma once
// The Windows core in one include.
#include "win/clock.h"
#include "win/debug.h"
#include "win/files.h"
#include "win/message.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/thread.h"
#include "win/types.h"
