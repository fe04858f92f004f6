#pragma once
// Starting the programs of the install folder.
#include <sys/types.h>

#include <string>

// Starts fileName from the install folder (Path "Path") without a shell, in that folder, and
// does not wait for it (it is collected once it ends). Nothing is started without an install folder
// (blanks around it are dropped), for a name that leaves the folder, or for a path past
// ORLEN_MAX_TEXT. True when the program started.
bool LaunchProgram(const std::string& fileName);
// Starts program (a path) without a shell or arguments, in folder, with no descriptor of the
// caller's but the standard three. 0, or the error number.
int StartProgramIn(const std::string& folder, const std::string& program, pid_t* pid);
