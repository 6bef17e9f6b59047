#include "encoding/EncodedWordDecoder.h"

#include <cstddef>
#include <string_view>

#include "encoding/Base64Codec.h"
#include "encoding/Base64Text.h"
#include "encoding/QuotedPrintableDecoder.h"

namespace corvelin {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Finds "?=" at or after a position, remembering the last answer. The positions asked for only
// grow, and an answer stays right for every later position up to it, so the text is searched
// once in all: a header of many words that never close costs no more than one that closes.
class CCloseFinder {
public:
    explicit CCloseFinder(std::string_view text) : m_text(text) {}

    std::size_t From(std::size_t pos) {
        if (!m_known || (m_found != NONE && m_found < pos)) {
            m_found = m_text.find("?=", pos);
            m_known = true;
        }
        return m_found;
    }

private:
    std::string_view m_text;
    std::size_t m_found = NONE;
    bool m_known = false;
};

struct EncodedWord {
    bool base64 = false;
    std::string_view encoded;
    std::size_t end = 0;  // just after the closing "?="
};

// Delimits the word that the "=?" at start would open; false when it opens none.
bool Delimit(std::string_view text, std::size_t start, CCloseFinder& closes, EncodedWord& word) {
    const std::size_t question = text.find('?', start + 2);
    if (question == NONE || question + 2 >= text.size() || text[question + 2] != '?') {
        return false;
    }
    const char letter = text[question + 1];
    if (letter != 'Q' && letter != 'q' && letter != 'B' && letter != 'b') {
        return false;
    }
    const std::size_t from = question + 3;
    const std::size_t close = closes.From(from);
    if (close == NONE) {
        return false;
    }
    word.base64 = letter == 'B' || letter == 'b';
    word.encoded = text.substr(from, close - from);
    word.end = close + 2;
    return true;
}

// True when gap is linear white space only (RFC 5322 folding white space: SP, TAB, CR, LF).
bool IsLinearWhiteSpace(std::string_view gap) {
    return gap.find_first_not_of(" \t\r\n") == NONE;
}

}  // namespace

void DecodeEncodedWords(std::string& text) {
    const std::string_view in(text);
    std::size_t start = in.find("=?");
    if (start == NONE) {
        return;
    }
    std::string out;
    out.reserve(in.size());
    CCloseFinder closes(in);
    CBase64Codec codec;
    std::size_t copied = 0;
    bool afterWord = false;  // copied ends just after an encoded word
    for (; start != NONE; start = in.find("=?", start)) {
        EncodedWord word;
        if (!Delimit(in, start, closes, word)) {
            start += 2;
            continue;
        }
        // White space between two adjacent encoded words is not part of the text (RFC 2047
        // §6.2): a sender splits a long value into several words, and the reader joins them.
        const std::string_view gap = in.substr(copied, start - copied);
        if (!(afterWord && IsLinearWhiteSpace(gap))) {
            out.append(gap);
        }
        afterWord = true;
        if (word.base64) {
            AppendBase64Decoded(word.encoded, out, codec);
        } else {
            AppendQuotedPrintableDecoded(word.encoded, out, true);
        }
        copied = start = word.end;
    }
    out.append(in.substr(copied));
    text.swap(out);
}

}  // namespace corvelin
