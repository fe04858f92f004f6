#pragma once
// String tables: one data file per language with the same ids, compiled in as Qt resources
// (":/strings/<language>.txt", lines "id<TAB>text" with \n, \t and \\ escapes).
#include <string>

#include "win/types.h"

namespace ui {

// The language whose table is used: the system locale's when a table exists for it, else "en".
std::string StringLanguage();
// Chooses the table for tests and the language setting; false when there is no such table.
bool SetStringLanguage(const std::string& language);

// The text of the id in UTF-8; false (and empty) when the table has no such id.
bool LoadString(UINT id, std::string* text);
// The text of the id, or empty.
std::string LoadString(UINT id);

}  // namespace ui
