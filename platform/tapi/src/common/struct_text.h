#pragma once
// Texts inside the variable-size structures. Providers write UTF-16; the applications here are
// ANSI clients, so the service converts the texts of the structures a provider fills to ANSI in
// place (each text only shrinks), and rebuilds the structures an application passes with their
// texts in UTF-16, sizes and offsets adjusted.
#include <optional>
#include <string>

#include "tapi/tapi.h"

namespace tapi {

enum class TextStruct { DevCaps, AddressCaps, CallInfo, AddressStatus, VarString };

void WideTextsToAnsi(TextStruct kind, std::string& data);

// nullopt when a size or offset points outside the structure.
std::optional<std::string> ForwardListToWide(const std::string& ansi);
std::optional<std::string> CallParamsToWide(const std::string& ansi);

}  // namespace tapi
