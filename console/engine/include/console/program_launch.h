#pragma once
// Starting the programs of the install folder.
#include <string>

// Starts fileName from the install folder (Path "Path") without a shell, in that folder, and
// does not wait for it. Nothing is started without an install folder (blanks around it are
// dropped), for a name that leaves the folder, or for a path past ORLEN_MAX_TEXT. True when
// the program started.
bool LaunchProgram(const std::string& fileName);
