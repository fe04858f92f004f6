#pragma once
// What the Options command does on the windows' side with the dialog's report
// (console/option_changes.h): the views told through WMUSER_SETUP_OPTION and the caller lists
// stored.
#include <string>
#include <vector>

#include "console/option_changes.h"
#include "win/types.h"

class CDBSession;
class CNumberPatternList;

// The view ids to post WMUSER_SETUP_OPTION with, in the order the Options command posts them:
// Toolbar 132; Columns 130 (active), 164 (incoming), 165 (held); Display 134 when the BLF type
// changed, then 167; Function Key 385.
std::vector<UINT> OptionSetupViews(const OPTIONCHANGES& changes);

// The changed caller lists replace the document's lists and their tables, each table in one
// transaction so that a failure keeps its old rows. 0, or the first failing result.
HRESULT StoreCidLists(const OPTIONCHANGES& changes, CDBSession* config, CNumberPatternList& blocked,
                      CNumberPatternList& urgent);
