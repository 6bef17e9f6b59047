#include "message/CrLfText.h"

namespace corvelin {

std::string WithCrLfLineEnds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16 + 4);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t brk = text.find_first_of("\r\n", i);
        const std::size_t end = brk == std::string_view::npos ? text.size() : brk;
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
