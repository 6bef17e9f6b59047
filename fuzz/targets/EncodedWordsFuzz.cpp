// DecodeEncodedWords against a small model of RFC 2047 written from the rule: scanning left to
// right, "=?" opens a word when a charset up to the next "?" follows, then Q or B (either case),
// "?", and the text up to the next "?="; white space alone between two decoded words goes. The
// payloads go through the quoted-printable and base64 decoders, which have targets of their own.
// The result is never longer than the text, and a text without "=?" stays as it is. The model
// searches again for every word; the decoder must stay linear, which the fuzzer's time-out and
// the long inputs of the hostile-input suite watch.
#include <string>

#include "encoding/Base64Codec.h"
#include "encoding/Base64Text.h"
#include "encoding/EncodedWordDecoder.h"
#include "encoding/QuotedPrintableDecoder.h"
#include "fuzz/FuzzTarget.h"

namespace {

constexpr std::size_t NONE = std::string_view::npos;

bool OnlyLinearWhiteSpace(std::string_view gap) {
    for (const char c : gap) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

std::string Model(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    bool afterWord = false;
    corvelin::CBase64Codec codec;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '=' || text[i + 1] != '?') {
            continue;
        }
        const std::size_t question = text.find('?', i + 2);
        if (question == NONE || question + 2 >= text.size() || text[question + 2] != '?') {
            continue;
        }
        const char letter = static_cast<char>(text[question + 1] | 0x20);
        const std::size_t close = text.find("?=", question + 3);
        if ((letter != 'q' && letter != 'b') || close == NONE) {
            continue;
        }
        const std::string_view gap = text.substr(copied, i - copied);
        if (!afterWord || !OnlyLinearWhiteSpace(gap)) {
            out.append(gap);
        }
        const std::string_view payload = text.substr(question + 3, close - question - 3);
        if (letter == 'b') {
            corvelin::AppendBase64Decoded(payload, out, codec);
        } else {
            corvelin::AppendQuotedPrintableDecoded(payload, out, true);
        }
        afterWord = true;
        copied = close + 2;
        i = copied - 1;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

CORVELIN_FUZZ_TARGET(encoded_words) {
    std::string decoded(input);
    corvelin::DecodeEncodedWords(decoded);
    FUZZ_CHECK(decoded.size() <= input.size());
    FUZZ_CHECK(input.find("=?") != NONE || decoded == input);
    FUZZ_CHECK(decoded == Model(input));
}
