#include "encoding/DotStuffer.h"

std::string CDotStuffer::Stuff(std::string_view piece) {
    std::string out;
    out.reserve(piece.size() + 8);
    for (char c : piece) {
        if (m_atLineStart && c == '.') {
            out += '.';
        }
        out += c;
        m_atLineStart = c == '\n';
    }
    return out;
}
