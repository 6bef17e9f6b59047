// The Windows Latin-1 code page (1252) as a table, exact in both directions: its five
// unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for U+0081, U+008D, U+008F, U+0090 and
// U+009D, so every byte value survives a round trip through UTF-16.
#pragma once

namespace corvelin::cp1252 {

// The character for one byte; every byte has one.
char16_t ByteToWide(unsigned char byte);

// The byte for one UTF-16 unit, or -1 when the page has none (U+0080 for instance, which the
// page writes as U+20AC at 0x80 instead).
int WideToByte(char16_t unit);

}  // namespace corvelin::cp1252
