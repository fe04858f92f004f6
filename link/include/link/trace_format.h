#pragma once
// The formatting of KSPTrace's lines. Every routine event traces several lines, so the
// directives its texts use (%s, %c, %d, %i, %u, %x, %X with the 0 flag, a width and the h, hh,
// l, ll and z lengths) are written here directly; a text with any other directive, or one that
// does not fit, is left to vsnprintf, which writes what this would have.
#include <cstdarg>
#include <cstddef>

// Writes the line into out (size bytes, a zero after the text) and answers its length, as
// vsnprintf does for a line that fits; -1 when the line needs vsnprintf (another directive, or
// the line would not fit). args is left as it was either way.
int KSPFormatTraceLine(char* out, std::size_t size, const char* format, va_list args);
