#pragma once
// What an installation leaves in the registry for Console: every key that Console and its option
// pages open, with the values whose absence would hide or lose something (the call-control
// buttons shown, the column flags, the window sizes, the function keys, the install folder).
// Console makes what is missing at its start and never changes a value that is there.
#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

// The settings that could not be made, as "key\value" texts; empty when all are there.
std::vector<std::string> CreateMissingSettings(const std::filesystem::path& installFolder);

// Registers the phone-book table service when its class is not registered (the installation
// registered it on Windows; here each user's registry starts empty). S_FALSE when it was
// registered already; a failure says why as an HRESULT.
HRESULT RegisterPhoneBookService();

// The folder of the running program.
std::filesystem::path RunningProgramFolder();
