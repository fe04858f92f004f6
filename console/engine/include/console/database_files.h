#pragma once
// Console's databases came with the installation; on a machine where one is missing, Console
// makes it at its configured path with the tables its programs read and write.
#include <filesystem>

#include "win/types.h"

// Creates the database file of the kind (DBSESSION_...) with its tables when no file is at
// path. TRUE when the file was there or has been made; a half-made file is removed again.
BOOL EnsureDatabaseFile(BYTE kind, const std::filesystem::path& path);
