// The classes of ASCII characters that the readers of mail text test bytes against. Each set is
// named for what it holds, so that a reader says which one it means; bytes of 128 and above are
// in none of them, so the answers are the same in every locale and code page.
#pragma once

namespace corvelin {

// Space and horizontal tab: the WSP of RFC 5234 §B.1, the white space that folds a header field
// (RFC 5322 §2.2.3) and that separates the words of a protocol line.
constexpr bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Space, tab, CR and LF: the white space that may stand between the pieces of a structured field
// value, a line end left in it included.
constexpr bool IsSpaceTabCrLf(char c) {
    return IsSpaceOrTab(c) || c == '\r' || c == '\n';
}

// Space, tab, LF, vertical tab, form feed and CR: the white space of C's isspace in the "C"
// locale, which a C number conversion skips and a value is trimmed of.
constexpr bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ALPHA and DIGIT of RFC 5234 §B.1, the core of every token and atom character set.
constexpr bool IsAsciiLetterOrDigit(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

}  // namespace corvelin
