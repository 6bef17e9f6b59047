// printf-style formatting into a std::string, for the connection's failure texts and command
// lines.
#pragma once

#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
