#include "encoding/EncodedWordDecoder.h"

#include <cstddef>
#include <string_view>

#include "encoding/AsciiCase.h"
#include "encoding/Base64Codec.h"
#include "encoding/Base64Text.h"
#include "encoding/Charset.h"
#include "encoding/QuotedPrintableDecoder.h"
#include "encoding/Utf8Scan.h"
#include "platform/CodePage.h"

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
    std::string_view charset;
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
    word.charset = text.substr(start + 2, question - start - 2);
    word.base64 = letter == 'B' || letter == 'b';
    word.encoded = text.substr(from, close - from);
    word.end = close + 2;
    return true;
}

// True when gap is linear white space only (RFC 5322 folding white space: SP, TAB, CR, LF).
bool IsLinearWhiteSpace(std::string_view gap) {
    return gap.find_first_not_of(" \t\r\n") == NONE;
}

// Adjacent words of one charset are converted together: a sender may split a character's bytes
// between two of them.
void FlushRun(std::string& run, std::string_view charset, std::string& out) {
    if (run.empty()) {
        return;
    }
    // RFC 2231 §5 lets a charset name carry a language after "*".
    charset = charset.substr(0, charset.find('*'));
    std::u16string wide;
    bool replaced = false;
    if (CharsetToCodePage(charset) == CP_UTF8 || !CharsetDecode(run, charset, wide) ||
        !EncodeCodePage(CP_UTF8, wide, out, '?', replaced)) {
        out.append(run);
    }
    run.clear();
}

// Text outside the words, for a reader that wants UTF-8: well-formed UTF-8 is kept (senders
// that write raw UTF-8 headers, RFC 6532), other 8-bit text is taken to be in rawCharset.
void AppendOutside(std::string_view raw, bool toUtf8, std::string_view rawCharset,
                   std::string& out) {
    std::u16string wide;
    bool replaced = false;
    if (!toUtf8 || rawCharset.empty() || IsUtf8(raw) || CharsetToCodePage(rawCharset) == CP_UTF8 ||
        !CharsetDecode(raw, rawCharset, wide) ||
        !EncodeCodePage(CP_UTF8, wide, out, '?', replaced)) {
        out.append(raw);
    }
}

}  // namespace

void DecodeEncodedWords(std::string& text, bool toUtf8, std::string_view rawCharset) {
    const std::string_view in(text);
    std::size_t start = in.find("=?");
    if (start == NONE) {
        if (toUtf8 && !rawCharset.empty() && !IsUtf8(in)) {
            std::string out;
            AppendOutside(in, toUtf8, rawCharset, out);
            text.swap(out);
        }
        return;
    }
    std::string out;
    out.reserve(in.size());
    CCloseFinder closes(in);
    CBase64Codec codec;
    std::size_t copied = 0;
    bool afterWord = false;  // copied ends just after an encoded word
    std::string run;         // the bytes of adjacent words of runCharset, with toUtf8
    std::string_view runCharset;
    for (; start != NONE; start = in.find("=?", start)) {
        EncodedWord word;
        if (!Delimit(in, start, closes, word)) {
            start += 2;
            continue;
        }
        // White space between two adjacent encoded words is not part of the text (RFC 2047
        // §6.2): a sender splits a long value into several words, and the reader joins them.
        const std::string_view gap = in.substr(copied, start - copied);
        const bool joined = afterWord && IsLinearWhiteSpace(gap);
        if (toUtf8 && (!joined || !EqualsIgnoringCase(word.charset, runCharset))) {
            FlushRun(run, runCharset, out);
            runCharset = word.charset;
        }
        if (!joined) {
            AppendOutside(gap, toUtf8, rawCharset, out);
        }
        afterWord = true;
        std::string& target = toUtf8 ? run : out;
        if (word.base64) {
            AppendBase64Decoded(word.encoded, target, codec);
        } else {
            AppendQuotedPrintableDecoded(word.encoded, target, true);
        }
        copied = start = word.end;
    }
    FlushRun(run, runCharset, out);
    AppendOutside(in.substr(copied), toUtf8, rawCharset, out);
    text.swap(out);
}

}  // namespace corvelin
