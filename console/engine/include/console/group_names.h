#pragma once
// The naming rule of station-group tables.
#include <string>

#include "win/types.h"

// A station-group table name: '*', then digits up to the first blank, '*' or '#' (from the
// third character on).
BOOL IsGroupTableName(const std::string& name);
