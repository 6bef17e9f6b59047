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

}  // namespace corvelin
