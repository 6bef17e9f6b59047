// Header values for 7-bit mail: RFC 2047 encoded-words of the "Q" kind, and the folding that
// keeps a line break inside a value from starting a header line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvelin {

// The longest encoded word (RFC 2047 §2).
constexpr std::size_t MAX_ENCODED_WORD = 75;

// Where encoded words stand, which decides the bytes that may stand for themselves in them.
enum class WordContext {
    // Unstructured text (RFC 2047 §5(1)): printable ASCII other than "=", "?" and "_".
    Text,
    // A display name in an address (RFC 2047 §5(3)): letters, digits and "!*+-/" only.
    Phrase,
};

// Returns text unchanged when none of its bytes is 128 or above. Otherwise the whole text becomes
// one encoded-word "=?charset?q?...?=" (RFC 2047 §4.2): space becomes "_"; bytes of 128 and above
// and "=", "?", "_" become "=XX"; every other byte (control characters included) is copied. The
// word is never split and has no length limit. An empty charset (text that came without a label)
// is written "unknown-8bit" (RFC 1428), as "=??q?" would be no encoded word at all.
std::string EncodeHeaderWordQ(std::string_view text, std::string_view charset);

// text as encoded words in charset, separated by single spaces, each at most maxWord characters
// long (firstWord for the first one) and each holding whole characters of the charset
// (CharacterEnd), so that no reader has to join the bytes of one character from two words. Each
// word is "Q" or "B" (RFC 2047 §4), whichever holds more characters, "Q" where both hold as many:
// Latin text stays legible, while Cyrillic, Greek or CJK text fits twice as much into a
// word, so that most names need only one (a reader that keeps the space between two words of a
// name, as some do, then has none to keep). In Q words a space is "_", and the bytes the context
// does not let stand for themselves "=XX" (line breaks and TABs included). A word holds at least
// one character, even when that alone is longer than the limit (only a charset name of some
// sixty characters makes it so). Empty text gives ""; an empty charset is "unknown-8bit", as in
// EncodeHeaderWordQ.
std::string EncodeHeaderWords(std::string_view text, std::string_view charset, WordContext context,
                              std::size_t firstWord, std::size_t maxWord = MAX_ENCODED_WORD);

// True when a byte of text is 128 or above.
bool HasEightBitBytes(std::string_view text);

// Returns value with every line break (a CRLF pair, a lone CR or a lone LF) written as CRLF
// followed by a space, so that the value continues as a folded line (RFC 5322 §2.2.3) and can
// never introduce a header field of its own. Values without CR or LF come back unchanged.
std::string FoldLineBreaks(std::string_view value);

}  // namespace corvelin
