// The Windows Latin-1 code page (1252) as a table, exact in both directions: its five
// unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for U+0081, U+008D, U+008F, U+0090 and
// U+009D, so every byte value survives a round trip through UTF-16.
#pragma once

#include <string_view>

namespace corvelin::cp1252 {

// The characters of the bytes 0x80 to 0x9F; the rest of the page is identical to ISO 8859-1.
inline constexpr char16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// True for the bytes 0x80 to 0x9F, the only ones whose character is not their own value.
inline bool IsHighControl(unsigned byte) {
    return (byte & 0xE0u) == 0x80u;
}

// The character for one byte; every byte has one. Inline, for the conversion loops.
inline char16_t ByteToWide(unsigned char byte) {
    return IsHighControl(byte) ? HIGH_CONTROLS[byte - 0x80u] : static_cast<char16_t>(byte);
}

// The byte for one UTF-16 unit, or -1 when the page has none (U+0080 for instance, which the
// page writes as U+20AC at 0x80 instead).
int WideToByte(char16_t unit);

// The UTF-16 of bytes at out (one unit a byte, so out has room for bytes.size()). Blocks of plain
// Latin-1 widen in vector instructions, the others go through the table.
void DecodeInto(std::string_view bytes, char16_t* out);

// The bytes of text at out (at most one a unit) and returns their end. A character the page lacks
// becomes defaultChar and sets usedDefault; a surrogate pair is one character. Blocks of plain
// Latin-1 narrow in vector instructions.
char* EncodeInto(std::u16string_view text, char* out, char defaultChar, bool& usedDefault);

}  // namespace corvelin::cp1252
