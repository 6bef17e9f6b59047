#include "encoding/QuotedPrintable.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace corvelin {

namespace {

// A line is cut once it would reach its 78th character (index 77 counted from the line start).
constexpr std::size_t CUT_AFTER = 76;

// For every byte, what it becomes: itself, or "=" and two hexadecimal digits; the fourth byte is
// the length. Writing all four bytes and moving on by the length keeps the loop free of branches.
struct Escapes {
    char entry[256][4];
};

constexpr Escapes MakeEscapes() {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    Escapes table{};
    for (int b = 0; b < 256; ++b) {
        const bool literal = (b >= 33 && b <= 60) || (b >= 62 && b <= 126) || b == '\t' ||
                             b == '\n' || b == '\r' || b == ' ';
        char* e = table.entry[b];
        e[0] = literal ? static_cast<char>(b) : '=';
        e[1] = DIGITS[b >> 4];
        e[2] = DIGITS[b & 15];
        e[3] = static_cast<char>(literal ? 1 : 3);
    }
    return table;
}

constexpr Escapes ESCAPES = MakeEscapes();

// Pass 1: every byte that may not travel literally becomes "=XX".
std::string Escape(std::string_view text) {
    std::size_t size = 0;
    for (unsigned char b : text) {
        size += static_cast<std::size_t>(ESCAPES.entry[b][3]);
    }
    // Room for the four-byte write of the last byte.
    std::string escaped(size + 3, '\0');
    char* out = escaped.data();
    for (unsigned char b : text) {
        std::memcpy(out, ESCAPES.entry[b], 4);
        out += ESCAPES.entry[b][3];
    }
    escaped.resize(size);
    return escaped;
}

// Where the line that starts at lineStart is cut when index j would be too far: the last white
// space or escape end at or before j, else a forced cut that keeps escapes whole.
std::size_t FindCut(std::string_view t, std::size_t lineStart, std::size_t j) {
    while (true) {
        if (t[j] == ' ' || t[j] == '\t' || (j >= 2 && t[j - 2] == '=')) {
            return j;
        }
        --j;
        if (j == lineStart) {
            break;
        }
    }
    std::size_t cut = lineStart + CUT_AFTER;
    // Every "=" in the escaped text begins a triple; cutting at the "=" itself or just after it
    // would leave "=" followed by the soft break, which no decoder can read back.
    if (t[cut] == '=') {
        return cut - 1;
    }
    if (t[cut - 1] == '=') {
        return cut - 2;
    }
    return cut;
}

// The index that ends the line starting at lineStart without a cut: the first CR or LF, or the
// last character of the text, when it comes within the 78 characters a line may have; npos when
// the line must be cut.
std::size_t LineEnd(std::string_view t, std::size_t lineStart) {
    const std::size_t last = std::min(t.size() - 1, lineStart + CUT_AFTER + 1);
    const char* begin = t.data() + lineStart;
    const std::size_t window = last + 1 - lineStart;
    const void* lf = std::memchr(begin, '\n', window);
    const void* cr =
        std::memchr(begin, '\r', lf != nullptr ? static_cast<const char*>(lf) - begin : window);
    const void* found = cr != nullptr ? cr : lf;
    if (found != nullptr) {
        return lineStart + static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    }
    return last == t.size() - 1 ? last : std::string_view::npos;
}

}  // namespace

char HexDigit(unsigned value) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    return DIGITS[value & 15u];
}

std::string EncodeQuotedPrintable(std::string_view text) {
    const std::string escaped = Escape(text);
    const std::string_view t = escaped;
    const std::size_t n = t.size();
    std::string out;
    out.reserve(n + n / 25 + 8);
    std::size_t lineStart = 0;
    while (lineStart < n) {
        const std::size_t end = LineEnd(t, lineStart);
        if (end != std::string_view::npos) {
            out.append(t.substr(lineStart, end + 1 - lineStart));
            lineStart = end + 1;
            continue;
        }
        const std::size_t cut = FindCut(t, lineStart, lineStart + CUT_AFTER + 1);
        out.append(t.substr(lineStart, cut + 1 - lineStart));
        out.append("=\r\n");
        lineStart = cut + 1;
    }
    return out;
}

}  // namespace corvelin
