#include "encoding/QuotedPrintableDecoder.h"

#include <cstddef>
#include <cstring>

#include "platform/HexDigit.h"

namespace corvelin {

namespace {

// Decodes n bytes from in to out, which may be in itself (the output never overtakes the
// input); returns the number of bytes written.
std::size_t DecodeInto(const char* in, std::size_t n, char* out, bool underscoreIsSpace) {
    std::size_t r = 0;
    std::size_t w = 0;
    while (r < n) {
        const char c = in[r];
        if (c == '_' && underscoreIsSpace) {
            out[w++] = ' ';
            ++r;
            continue;
        }
        if (c != '=') {
            out[w++] = c;
            ++r;
            continue;
        }
        // A soft break written with a bare LF, as Unix tools store text, is a soft break too.
        if (r + 1 < n && in[r + 1] == '\n') {
            r += 2;
            continue;
        }
        if (r + 2 < n) {
            if (in[r + 1] == '\r' && in[r + 2] == '\n') {
                r += 3;
                continue;
            }
            const int high = HexDigitValue(in[r + 1]);
            const int low = HexDigitValue(in[r + 2]);
            if (high >= 0 && low >= 0) {
                out[w++] = static_cast<char>(high * 16 + low);
                r += 3;
                continue;
            }
        }
        out[w++] = '=';
        ++r;
    }
    return w;
}

}  // namespace

void AppendQuotedPrintableDecoded(std::string_view text, std::string& out, bool underscoreIsSpace) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    const std::size_t written =
        DecodeInto(text.data(), text.size(), out.data() + start, underscoreIsSpace);
    out.resize(start + written);
}

void DecodeQuotedPrintable(std::string& text) {
    text.resize(DecodeInto(text.data(), text.size(), text.data(), false));
}

}  // namespace corvelin
