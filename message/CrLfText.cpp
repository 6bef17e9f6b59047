#include "message/CrLfText.h"

#include <algorithm>
#include <cstring>

namespace corvelin {

namespace {

// The position of the first c at or after from, or the text's size.
std::size_t Next(std::string_view text, std::size_t from, char c) {
    const void* found = std::memchr(text.data() + from, c, text.size() - from);
    return found == nullptr
               ? text.size()
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

// The next CR and the next LF are each searched for once they are passed, so that a text costs
// two searches per line, not a search per byte.
std::string WithCrLfLineEnds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16 + 4);
    std::size_t nextCR = Next(text, 0, '\r');
    std::size_t nextLF = Next(text, 0, '\n');
    for (std::size_t i = 0; i < text.size();) {
        nextCR = nextCR < i ? Next(text, i, '\r') : nextCR;
        nextLF = nextLF < i ? Next(text, i, '\n') : nextLF;
        const std::size_t end = std::min(nextCR, nextLF);
        lines.append(text.substr(i, end - i));
        if (end == text.size()) {
            break;
        }
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        lines.append("\r\n");
    }
    return lines;
}

std::string FoldBareLineBreaks(std::string_view text) {
    if (text.find_first_of("\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string lines;
    lines.reserve(text.size() + text.size() / 16 + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.push_back(c);
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.append("\r\n");
            ++i;
        } else {
            lines.append("\r\n ");
        }
    }
    return lines;
}

}  // namespace corvelin
