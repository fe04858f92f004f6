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

// The text of the id in UTF-8, from the English table when the language's table lacks it; false
// (and empty) when neither has the id.
bool LoadString(UINT id, std::string* text);
// The text of the id, or empty.
std::string LoadString(UINT id);

// Every text LoadString gives in the language in use, one after another: what a font for the
// program's texts must be able to draw.
std::string StringTableText();

}  // namespace ui
