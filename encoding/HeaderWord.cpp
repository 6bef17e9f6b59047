#include "encoding/HeaderWord.h"

#include <algorithm>

#include "encoding/AsciiCharacters.h"
#include "encoding/Base64Codec.h"
#include "encoding/CharsetCharacters.h"
#include "encoding/QuotedPrintable.h"

namespace corvelin {

namespace {

// RFC 2047 §4.2 and §5(3); white space and line breaks never stand for themselves in a word.
bool StandsForItself(unsigned char b, WordContext context) {
    if (context == WordContext::Phrase) {
        return IsAsciiLetterOrDigit(static_cast<char>(b)) || b == '!' || b == '*' || b == '+' ||
               b == '-' || b == '/';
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

std::size_t Base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// The word that begins at text[i]: as many whole characters as encode within budget characters
// (at least one), in the encoding that holds more of them, Q where both hold as many.
struct WordPlan {
    std::size_t end = 0;
    bool base64 = false;
};

WordPlan PlanWord(std::string_view text, std::size_t i, std::size_t budget, CharacterForm form,
                  WordContext context) {
    const std::size_t first = CharacterEnd(text, i, form);
    std::size_t qEnd = first;
    std::size_t qUsed = EncodedLength(text.substr(i, first - i), context);
    std::size_t bEnd = first;
    for (std::size_t end = first; end < text.size();) {
        const std::size_t next = CharacterEnd(text, end, form);
        if (qEnd == end) {
            const std::size_t length = EncodedLength(text.substr(end, next - end), context);
            if (qUsed + length <= budget) {
                qUsed += length;
                qEnd = next;
            }
        }
        if (bEnd == end && Base64Length(next - i) <= budget) {
            bEnd = next;
        }
        if (qEnd != next && bEnd != next) {
            break;
        }
        end = next;
    }
    return bEnd > qEnd ? WordPlan{bEnd, true} : WordPlan{qEnd, false};
}

void AppendBase64(std::string& out, std::string_view bytes) {
    const std::size_t length = Base64Length(bytes.size());
    const std::size_t start = out.size();
    // One line of exactly the encoded length, then the line end EncodeLinesInto puts after it.
    out.resize(start + length + 2);
    CBase64Codec::EncodeLinesInto(bytes.data(), bytes.size(), static_cast<DWORD>(length),
                                  out.data() + start);
    out.resize(start + length);
}

// The label of 8-bit text whose charset is not known (RFC 1428 §2): an encoded word must name
// one (RFC 2047 §2).
std::string_view WordCharset(std::string_view charset) {
    return charset.empty() ? std::string_view("unknown-8bit") : charset;
}

}  // namespace

bool HasEightBitBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

std::string EncodeHeaderWords(std::string_view text, std::string_view charset, WordContext context,
                              std::size_t firstWord, std::size_t maxWord) {
    // The charset's own line breaks are folded, as in the single word of EncodeHeaderWordQ.
    const std::string open = "=?" + FoldLineBreaks(WordCharset(charset)) + "?";
    const std::size_t overhead = open.size() + 4;
    const CharacterForm form = CharacterFormOf(charset);
    std::string words;
    words.reserve(text.size() * 3 + (text.size() / 20 + 1) * (overhead + 1));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t limit = i == 0 ? firstWord : maxWord;
        const WordPlan word =
            PlanWord(text, i, limit > overhead ? limit - overhead : 0, form, context);
        if (i > 0) {
            words.push_back(' ');
        }
        words.append(open).append(word.base64 ? "b?" : "q?");
        if (word.base64) {
            AppendBase64(words, text.substr(i, word.end - i));
        } else {
            AppendEncoded(words, text.substr(i, word.end - i), context);
        }
        words.append("?=");
        i = word.end;
    }
    return words;
}

std::string EncodeHeaderWordQ(std::string_view text, std::string_view charset) {
    if (!HasEightBitBytes(text)) {
        return std::string(text);
    }
    std::string word;
    word.reserve(text.size() * 3 + charset.size() + 7);
    word.append("=?").append(WordCharset(charset)).append("?q?");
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
        // Skips the LF of a pair, which would otherwise add a second fold.
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            ++i;
        }
        folded.append("\r\n ");
    }
    return folded;
}

}  // namespace corvelin
