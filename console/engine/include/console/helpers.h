#pragma once
// Text helpers every part of Console uses, and the small stateless helpers it uses with them:
// registry settings, message boxes, digit codes, call-state texts, program launching and the
// station-group table names, each in its own header.
#include <initializer_list>
#include <string>

#include "console/call_state_text.h"
#include "console/dial_digits.h"
#include "console/group_names.h"
#include "console/message_boxes.h"
#include "console/option_registry.h"
#include "console/program_launch.h"
#include "console/views.h"

// The text without blanks (spaces and tabs) at either end.
std::string TrimBlanks(const std::string& text);
// The text with each "%s" replaced by the next argument (missing ones by nothing); text from
// outside never acts as a format.
std::string FormatText(std::string text, std::initializer_list<std::string> args);
// Equal without regard to ASCII letter case.
bool EqualNoCase(const std::string& a, const std::string& b);
