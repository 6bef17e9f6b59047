#include "encoding/HeaderWord.h"

#include <algorithm>

#include "encoding/CharsetCharacters.h"
#include "encoding/QuotedPrintable.h"

namespace corvelin {

namespace {

bool IsAsciiAlphanumeric(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// RFC 2047 §4.2 and §5(3); white space and line breaks never stand for themselves in a word.
bool StandsForItself(unsigned char b, WordContext context) {
    if (context == WordContext::Phrase) {
        return IsAsciiAlphanumeric(b) || b == '!' || b == '*' || b == '+' || b == '-' || b == '/';
    }
    return b > 32 && b < 127 && b != '=' && b != '?' && b != '_';
}

std::size_t EncodedLength(std::string_view bytes, WordContext context) {
    std::size_t length = 0;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        length += StandsForItself(b, context) || b == ' ' ? 1 : 3;
    }
    return length;
}

void AppendEncoded(std::string& out, std::string_view bytes, WordContext context) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (StandsForItself(b, context)) {
            out.push_back(c);
        } else if (b == ' ') {
            out.push_back('_');
        } else {
            out.push_back('=');
            out.push_back(HexDigit(b >> 4));
            out.push_back(HexDigit(b & 15u));
        }
    }
}

// Where the word that begins at text[i] ends: as many whole characters as encode within budget
// characters, and at least one.
std::size_t WordEnd(std::string_view text, std::size_t i, std::size_t budget, CharacterForm form,
                    WordContext context) {
    std::size_t end = CharacterEnd(text, i, form);
    std::size_t used = EncodedLength(text.substr(i, end - i), context);
    while (end < text.size()) {
        const std::size_t next = CharacterEnd(text, end, form);
        used += EncodedLength(text.substr(end, next - end), context);
        if (used > budget) {
            break;
        }
        end = next;
    }
    return end;
}

}  // namespace

bool HasEightBitBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

std::string EncodeHeaderWordsQ(std::string_view text, std::string_view charset, WordContext context,
                               std::size_t firstWord, std::size_t maxWord) {
    // The charset's own line breaks are folded, as in the single word of EncodeHeaderWordQ.
    const std::string open = "=?" + FoldLineBreaks(charset) + "?q?";
    const std::size_t overhead = open.size() + 2;
    const CharacterForm form = CharacterFormOf(charset);
    std::string words;
    words.reserve(text.size() * 3 + (text.size() / 20 + 1) * (overhead + 1));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t limit = i == 0 ? firstWord : maxWord;
        const std::size_t end =
            WordEnd(text, i, limit > overhead ? limit - overhead : 0, form, context);
        if (i > 0) {
            words.push_back(' ');
        }
        words.append(open);
        AppendEncoded(words, text.substr(i, end - i), context);
        words.append("?=");
        i = end;
    }
    return words;
}

std::string EncodeHeaderWordQ(std::string_view text, std::string_view charset) {
    if (!HasEightBitBytes(text)) {
        return std::string(text);
    }
    std::string word;
    word.reserve(text.size() * 3 + charset.size() + 7);
    word.append("=?").append(charset).append("?q?");
    for (char c : text) {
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
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            ++i;
        }
        folded.append("\r\n ");
    }
    return folded;
}

}  // namespace corvelin
