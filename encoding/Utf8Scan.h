// What the bytes of a text are, for choosing the label they go out or are read with: 7-bit only,
// well-formed UTF-8 holding 8-bit bytes (RFC 3629 §4), or something else.
#pragma once

#include <string_view>

namespace corvelin {

class CUtf8Scan {
public:
    enum class Kind { Ascii, Utf8, Other };

    // Scans the next piece; a character may be split between two pieces.
    void Add(std::string_view bytes);
    // True once the bytes so far cannot be UTF-8, whatever follows.
    bool IsOther() const { return m_other; }
    // The kind of everything added; a character cut short by the end is Other.
    Kind Result() const;

private:
    // Continuation bytes still expected, and the range the next one must lie in: the first
    // continuation of some lead bytes is narrower, which rules out overlong forms, surrogates
    // and values above U+10FFFF.
    int m_pending = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_eightBit = false;
    bool m_other = false;
};

// True for well-formed UTF-8, 7-bit text included.
bool IsUtf8(std::string_view bytes);

}  // namespace corvelin
