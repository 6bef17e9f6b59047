// Texts for failure descriptions: printf-style formatting into a std::string, and server text
// made safe for a zero-terminated description.
#pragma once

#include <string>
#include <string_view>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// text with every zero byte written as the two characters "\0". A description travels as a
// zero-terminated string, which a zero byte in a server's reply would cut short; this way the
// rest of the reply stays readable.
std::string ShowZeroBytes(std::string_view text);
