#pragma once
// The TAPI side of the provider's end-to-end tests: the lines the exchange downloads and an
// application that opens every one of them.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>

#include "tapi/tapi.h"

namespace testing_support {

// Three digital stations, an analog station and an analog trunk, in download order.
inline constexpr const char* kLineNumbers[] = {"200", "201", "202", "203", "700"};
inline constexpr const char* kLineDevices =
    "200 digital-station\n"
    "201 digital-station\n"
    "202 digital-station\n"
    "203 analog-station\n"
    "700 analog-trunk\n";

// Initialises the application "name" with the callback; *count is the number of its lines.
// The caller shuts the application down (before the chain stops).
::testing::AssertionResult InitializeApplication(LINECALLBACK callback, const char* name,
                                                 HLINEAPP* app, DWORD* count);

// Opens the line for voice with the privilege, its device index as the callback instance.
::testing::AssertionResult OpenLine(HLINEAPP app, DWORD device, DWORD privilege, HLINE* line);

// Initialises the application "name" with the callback and opens each of the numbers' lines
// (the exchange's lines in download order) as owner; *lines maps number to line.
::testing::AssertionResult OpenEveryLine(LINECALLBACK callback, const char* name, HLINEAPP* app,
                                         std::map<std::string, HLINE>* lines,
                                         std::span<const char* const> numbers = kLineNumbers);

}  // namespace testing_support
