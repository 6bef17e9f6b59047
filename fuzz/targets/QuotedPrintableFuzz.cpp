// Quoted-printable both ways. EncodeQuotedPrintable, checked against a small independent
// decoder: the encoding decodes to the whole text (zero bytes included), holds only the
// characters that may travel (RFC 2045 §6.7), every "=" starts an escape of two upper-case
// hexadecimal digits or a soft break, and no line holds more than 78 characters before its line
// end or its soft break; the project's decoder gives the text back too. The decoder, on any
// text, agrees with a model of its rules (in both the body and the Q form), never grows the
// text, and decodes in place as it does into a new string.
#include <string>

#include "encoding/QuotedPrintable.h"
#include "encoding/QuotedPrintableDecoder.h"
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

int AnyCaseHex(char c) {
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : HexValue(c);
}

// The decoder's rules: "=" and two hexadecimal digits of either case give a byte, "=" before a
// line end (CR LF or LF) goes with it, any other "=" is kept; "_" is a space in the Q form.
std::string DecodeModel(std::string_view text, bool underscoreIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("=\n")) {
            ++i;
        } else if (rest.starts_with("=\r\n")) {
            i += 2;
        } else if (rest.size() >= 3 && rest[0] == '=' && AnyCaseHex(rest[1]) >= 0 &&
                   AnyCaseHex(rest[2]) >= 0) {
            out.push_back(static_cast<char>(AnyCaseHex(rest[1]) * 16 + AnyCaseHex(rest[2])));
            i += 2;
        } else {
            out.push_back(underscoreIsSpace && rest[0] == '_' ? ' ' : rest[0]);
        }
    }
    return out;
}

void CheckDecoder(std::string_view text) {
    for (const bool underscoreIsSpace : {false, true}) {
        std::string out = "kept";
        corvelin::AppendQuotedPrintableDecoded(text, out, underscoreIsSpace);
        FUZZ_CHECK(out.starts_with("kept") && out.size() - 4 <= text.size());
        FUZZ_CHECK(out.substr(4) == DecodeModel(text, underscoreIsSpace));
        if (!underscoreIsSpace) {
            std::string inPlace(text);
            corvelin::DecodeQuotedPrintable(inPlace);
            FUZZ_CHECK(inPlace == out.substr(4));
        }
    }
}

}  // namespace

CORVELIN_FUZZ_TARGET(quoted_printable) {
    const std::string encoded = corvelin::EncodeQuotedPrintable(input);
    FUZZ_CHECK(DecodeChecked(encoded) == input);
    std::string decoded;
    corvelin::AppendQuotedPrintableDecoded(encoded, decoded);
    FUZZ_CHECK(decoded == input);
    CheckDecoder(input);
}
