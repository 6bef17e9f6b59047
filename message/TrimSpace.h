// White space around the pieces of header values and lists.
#pragma once

#include <cctype>
#include <string_view>

namespace corvelin {

// text without the white space (isspace in the "C" locale) at its start and end.
inline std::string_view TrimSpace(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace corvelin
