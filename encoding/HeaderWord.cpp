/*
 * Rewrites text for a mail header in two independent ways, one escaping bytes into an encoded
 * word, the other turning line breaks into folds. Neither calls the other, and text that needs no
 * encoding keeps its CR and LF.
 */
#include "encoding/HeaderWord.h"

#include <algorithm>

#include "encoding/QuotedPrintable.h"

namespace corvelin {

std::string EncodeHeaderWordQ(std::string_view text, std::string_view charset) {
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 128; });
    if (plain) {
        return std::string(text);
    }
    std::string word;
    // The worst case is three characters per byte, plus seven for "=?", "?q?" and "?=".
    word.reserve(text.size() * 3 + charset.size() + 7);
    word.append("=?").append(charset).append("?q?");
    for (char c : text) {
        // A plain char may be negative; as unsigned, byte 0xE9 splits into 14 and 9 and becomes
        // "=E9".
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            word.push_back('_');
        } else if (b >= 128 || b == '=' || b == '?' || b == '_') {
            word.push_back('=');
            word.push_back(HexDigit(b >> 4));
            word.push_back(HexDigit(b & 15u));
        } else {
            word.push_back(c);
        }
    }
    word.append("?=");
    return word;
}

std::string FoldLineBreaks(std::string_view value) {
    if (value.find_first_of("\r\n") == std::string_view::npos) {
        return std::string(value);
    }
    std::string folded;
    folded.reserve(value.size() + 16);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\r' && c != '\n') {
            folded.push_back(c);
            continue;
        }
        // Skips the LF of a pair, which would otherwise add a second fold.
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            ++i;
        }
        folded.append("\r\n ");
    }
    return folded;
}

}  // namespace corvelin
