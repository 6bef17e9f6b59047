// EncodeQuotedPrintable, checked against a small independent decoder: the encoding decodes to the
// text up to its first zero byte, holds only the characters that may travel (RFC 2045 §6.7),
// every "=" starts an escape of two upper-case hexadecimal digits or a soft break, and no line
// holds more than 78 characters before its line end or its soft break.
#include <string>

#include "encoding/QuotedPrintable.h"
#include "fuzz/FuzzTarget.h"

namespace {

constexpr std::size_t MAX_LINE = 78;

int HexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool Travels(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 33 && b <= 126) || b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// Decodes `encoded` and checks its form on the way.
std::string DecodeChecked(const std::string& encoded) {
    std::string decoded;
    std::size_t line = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        FUZZ_CHECK(Travels(c));
        if (c == '\r' || c == '\n') {
            decoded.push_back(c);
            line = 0;
            continue;
        }
        if (c != '=') {
            decoded.push_back(c);
            FUZZ_CHECK(++line <= MAX_LINE);
            continue;
        }
        FUZZ_CHECK(i + 2 < encoded.size() || encoded.compare(i, 3, "=\r\n") == 0);
        if (encoded.compare(i, 3, "=\r\n") == 0) {
            i += 2;
            line = 0;
            continue;
        }
        const int high = HexValue(encoded[i + 1]);
        const int low = HexValue(encoded[i + 2]);
        FUZZ_CHECK(high >= 0 && low >= 0);
        decoded.push_back(static_cast<char>(high * 16 + low));
        line += 3;
        FUZZ_CHECK(line <= MAX_LINE);
        i += 2;
    }
    return decoded;
}

}  // namespace

CORVELIN_FUZZ_TARGET(quoted_printable) {
    const std::string encoded = corvelin::EncodeQuotedPrintable(input);
    const std::string_view expected = input.substr(0, input.find('\0'));
    FUZZ_CHECK(DecodeChecked(encoded) == expected);
}
