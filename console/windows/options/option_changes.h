#pragma once
// The option dialog's report and what the Options command does with it live in the engine.
#include "console/option_changes.h"
