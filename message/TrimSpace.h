// White space around the pieces of header values and lists.
#pragma once

#include <string_view>

#include "encoding/AsciiCharacters.h"

namespace corvelin {

// text without the white space of C's isspace in the "C" locale (IsCSpace) at its start and end.
inline std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && IsCSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsCSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace corvelin
