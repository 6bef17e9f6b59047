#include "platform/Cp1252.h"

#include <algorithm>
#include <cstddef>

#include "platform/TextBlock.h"

namespace corvelin::cp1252 {

namespace {

constexpr std::size_t BLOCK = textblock::SIZE;

// True when a block of bytes holds none of 0x80-0x9F, the bytes that are not their own character.
bool IsLatin1Block(const unsigned char* in) {
    unsigned high = 0;
    for (std::size_t k = 0; k < BLOCK; ++k) {
        high |= IsHighControl(in[k]) ? 1u : 0u;
    }
    return high == 0;
}

// True when a block of units holds only characters that are their own byte in page 1252.
bool IsLatin1Block(const char16_t* in) {
    unsigned outside = 0;
    for (std::size_t k = 0; k < BLOCK; ++k) {
        const unsigned unit = in[k];
        outside |= unit > 0xFF || IsHighControl(unit) ? 1u : 0u;
    }
    return outside == 0;
}

// A block without any of the bytes 0x80-0x9F widens as it is; the others go through the table.
void Widen(const unsigned char* in, std::size_t n, char16_t* out) {
    std::size_t i = 0;
    for (; n - i >= BLOCK; i += BLOCK) {
        if (IsLatin1Block(in + i)) {
            textblock::Widen(in + i, out + i);
        } else {
            for (std::size_t k = 0; k < BLOCK; ++k) {
                out[i + k] = ByteToWide(in[i + k]);
            }
        }
    }
    for (; i < n; ++i) {
        out[i] = ByteToWide(in[i]);
    }
}

// The units from i up to stop that are not a block of plain Latin-1, one at a time.
char* NarrowUnits(std::u16string_view text, std::size_t& i, std::size_t stop, char* out,
                  char defaultChar, bool& usedDefault) {
    for (; i < stop; ++i) {
        const int byte = WideToByte(text[i]);
        if (byte >= 0) {
            *out++ = static_cast<char>(byte);
            continue;
        }
        *out++ = defaultChar;
        usedDefault = true;
        // A surrogate pair is one character, so it gets one default character.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        }
    }
    return out;
}

// A block of units below 0x100 and outside 0x80-0x9F narrows as it is.
char* Narrow(std::u16string_view text, char* out, char defaultChar, bool& usedDefault) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= BLOCK && IsLatin1Block(text.data() + i)) {
            textblock::Narrow(text.data() + i, out);
            out += BLOCK;
            i += BLOCK;
            continue;
        }
        out = NarrowUnits(text, i, std::min(text.size(), i + BLOCK), out, defaultChar, usedDefault);
    }
    return out;
}

}  // namespace

int WideToByte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return unit;
    }
    for (int i = 0; i < 32; ++i) {
        if (HIGH_CONTROLS[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

void DecodeInto(std::string_view bytes, char16_t* out) {
    Widen(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

char* EncodeInto(std::u16string_view text, char* out, char defaultChar, bool& usedDefault) {
    return Narrow(text, out, defaultChar, usedDefault);
}

}  // namespace corvelin::cp1252
