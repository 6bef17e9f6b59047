// The extensions of a reply to EHLO (RFC 5321 §4.1.1.1, RFC 1870 §4), against a small model:
// every coded line after the first with text after its code is one extension line, kept as
// sent; each of their keywords is offered in any case; the SIZE limit is the last SIZE line's
// digits, saturated at 64 bits, or 0.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "smtp/SMTPExtensions.h"
#include "smtp/SMTPReplyParser.h"

namespace {

constexpr std::string_view CRLF = "\r\n";

std::uint64_t ModelLimit(std::string_view parameter) {
    long double value = 0;
    for (const char c : parameter) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
    return value >= static_cast<long double>(MAX) ? MAX : static_cast<std::uint64_t>(value);
}

std::string Flip(std::string_view text) {
    std::string flipped(text);
    for (char& c : flipped) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return flipped;
}

}  // namespace

CORVELIN_FUZZ_TARGET(smtp_extensions) {
    CSMTPExtensions extensions;
    extensions.Read(input, CRLF);
    std::string lines;
    std::vector<std::string_view> keywords;
    std::uint64_t limit = 0;
    std::size_t start = input.find(CRLF);
    while (start != std::string_view::npos) {
        start += CRLF.size();
        const std::size_t end = input.find(CRLF, start);
        const std::string_view line = input.substr(start, end - start);
        start = end;
        int code = 0;
        if (!CSMTPReplyParser::LineCode(line, code) || line.size() <= 4) {
            continue;
        }
        const std::string_view text = line.substr(4);
        const std::string_view keyword = text.substr(0, text.find(' '));
        std::string upper(keyword);
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        if (upper == "SIZE") {
            limit = keyword.size() == text.size() ? 0 : ModelLimit(text.substr(keyword.size() + 1));
        }
        keywords.push_back(keyword);
        lines += (lines.empty() ? "" : "\r\n") + std::string(text);
    }
    FUZZ_CHECK(extensions.Lines() == lines);
    FUZZ_CHECK(extensions.SizeLimit() == limit);
    for (const std::string_view keyword : keywords) {
        FUZZ_CHECK(extensions.Offers(keyword) && extensions.Offers(Flip(keyword)));
    }
}
