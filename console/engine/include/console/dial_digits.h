#pragma once
// Exchange digit codes as dial strings.
#include <string>

#include "win/types.h"

// Exchange digit codes: 0..9 the digits, 10 the star, 11 the hash. Packed two to a byte, high
// nibble first; the first other code ends the text.
std::string BcdToDialString(const BYTE* bytes, int count);
std::string DigitsToString(const BYTE* codes, int count);
