#pragma once
// The TAPI side of the provider's end-to-end tests: the lines the exchange downloads and an
// application that opens every one of them.
#include <gtest/gtest.h>

#include <map>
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

// Initialises the application "name" with the callback and opens each of the kLineNumbers lines
// as owner for voice, its device index as the callback instance; *lines maps number to line.
// The caller shuts the application down (before the chain stops).
::testing::AssertionResult OpenEveryLine(LINECALLBACK callback, const char* name, HLINEAPP* app,
                                         std::map<std::string, HLINE>* lines);

}  // namespace testing_support
