#pragma once
// Every lamp change as it happens, for measuring Console from outside: when HARBORLINE_LAMP_TRACE
// names a file, each change appends "MICROSECONDS NUMBER STATE" to it (the steady clock's
// microseconds, CLOCK_MONOTONIC, the lamp's number and its LampState). Without it nothing is done.
#include <string>

inline constexpr const char* LAMP_TRACE_ENV = "HARBORLINE_LAMP_TRACE";

void TraceLampChange(const std::string& number, int state);
