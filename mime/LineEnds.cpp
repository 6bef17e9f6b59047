/*
 * Recognises CR LF and bare LF on either side of a position, and combines both checks to find
 * where a header block stops and its body starts.
 */
#include "mime/LineEnds.h"

namespace corvelin {

std::size_t LineEndBefore(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos > text.size() || text[pos - 1] != '\n') {
        return 0;
    }
    return pos >= 2 && text[pos - 2] == '\r' ? 2 : 1;
}

std::size_t LineEndAt(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] == '\n') {
        return 1;
    }
    // A CR without an LF behind it counts as text, even as the last byte.
    return pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n' ? 2 : 0;
}

bool FindBlankLine(std::string_view text, std::size_t& headerEnd, std::size_t& bodyStart) {
    if (const std::size_t first = LineEndAt(text, 0); first > 0) {
        headerEnd = 0;
        bodyStart = first;
        return true;
    }
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
         lf = text.find('\n', lf + 1)) {
        // In "A: b\r\n\r\nx", lf is 5 and second 2, giving headerEnd 4 and bodyStart 8.
        if (const std::size_t second = LineEndAt(text, lf + 1); second > 0) {
            headerEnd = lf + 1 - LineEndBefore(text, lf + 1);
            bodyStart = lf + 1 + second;
            return true;
        }
    }
    return false;
}

}  // namespace corvelin
