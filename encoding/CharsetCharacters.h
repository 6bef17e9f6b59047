// Where the characters of a text in a MIME charset begin and end, without converting it. A
// header writer that splits a value into several encoded words (RFC 2047 §5: each word holds
// whole characters) and a reader that looks for a path separator both need this: in Shift_JIS
// or Big5 the second byte of a character may be any ASCII letter or the backslash.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvelin {

// How a charset builds its characters from bytes.
enum class CharacterForm {
    SingleByte,  // every byte is a character (ISO 8859, windows-125x, KOI8, US-ASCII, ...)
    Utf8,        // a lead byte and up to three continuation bytes
    DoubleByte,  // a lead byte 0x81-0xFE takes one more byte (GBK, Big5, EUC-KR, UHC)
    ShiftJis,    // leads 0x81-0x9F and 0xE0-0xFC take one more byte
    EucJp,       // 0x8E and 0xA1-0xFE take one more byte, 0x8F two more
    Gb18030,     // as DoubleByte, but a lead followed by a digit begins a four-byte character
};

// The form of the charset called name (compared without regard to case); SingleByte for names
// it does not know, which keeps every byte a character of its own.
CharacterForm CharacterFormOf(std::string_view charset);

// The position just after the character that begins at text[i] (i < text.size()). A character
// cut off by the end of the text ends there; a byte that cannot begin one is a character alone.
std::size_t CharacterEnd(std::string_view text, std::size_t i, CharacterForm form);

}  // namespace corvelin
