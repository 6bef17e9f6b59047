#include "encoding/DotStuffer.h"

#include <cstring>

// Copies line by line (memchr finds the line feeds), so the bytes inside a line cost one copy
// and only line starts are looked at one by one.
void CDotStuffer::Append(std::string& out, std::string_view piece) {
    out.reserve(out.size() + piece.size() + piece.size() / 32 + 2);
    std::size_t from = 0;
    while (from < piece.size()) {
        if (m_atLineStart && piece[from] == '.') {
            out.push_back('.');
        }
        const void* found = std::memchr(piece.data() + from, '\n', piece.size() - from);
        const std::size_t end =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(found) - piece.data()) + 1
                : piece.size();
        out.append(piece.substr(from, end - from));
        m_atLineStart = found != nullptr;
        from = end;
    }
}

std::string CDotStuffer::Stuff(std::string_view piece) {
    std::string out;
    Append(out, piece);
    return out;
}
