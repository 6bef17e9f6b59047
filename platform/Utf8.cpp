/*
 * Converts text between UTF-8 and UTF-16, putting U+FFFD in place of malformed input and raising a
 * flag instead of failing. Both directions share one loop: a block that is all ASCII is converted
 * whole, any other is walked up to its first non-ASCII character, which a helper then converts.
 * DecodeInto and EncodeInto do not check the room at `out`; the string versions provide it and
 * append to what the string holds. The flags are set but not cleared here, so the caller must
 * initialize them and may gather several calls in one.
 */
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>

#include "platform/HugePages.h"
#include "platform/TextBlock.h"

namespace corvelin::utf8 {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;
constexpr std::size_t BLOCK = textblock::SIZE;

struct CLeadByte {
    int continuations = -1;  // -1: the byte cannot start a sequence
    std::uint32_t bits = 0;
    unsigned char low = 0x80;  // allowed range of the first continuation byte
    unsigned char high = 0xBF;
};

// The second-byte ranges exclude overlong forms (E0, F0), surrogates (ED) and values above
// U+10FFFF (F4); see Unicode table 3-7.
CLeadByte ReadLead(unsigned char byte) {
    CLeadByte lead;
    // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and F5 upwards
    // lies beyond U+10FFFF; they match no branch and keep -1.
    if (byte >= 0xC2 && byte <= 0xDF) {
        lead.continuations = 1;
        lead.bits = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        lead.continuations = 2;
        lead.bits = byte & 0x0Fu;
        lead.low = byte == 0xE0 ? 0xA0 : 0x80;
        lead.high = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        lead.continuations = 3;
        lead.bits = byte & 0x07u;
        lead.low = byte == 0xF0 ? 0x90 : 0x80;
        lead.high = byte == 0xF4 ? 0x8F : 0xBF;
    }
    return lead;
}

char16_t* PutCodePoint(std::uint32_t codePoint, char16_t* out) {
    if (codePoint < 0x10000) {
        *out++ = static_cast<char16_t>(codePoint);
        return out;
    }
    // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
    // DE00.
    codePoint -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    return out;
}

// Decodes the sequence that starts at bytes[i] (not ASCII) and returns where the next one starts.
std::size_t DecodeSequence(std::string_view bytes, std::size_t i, char16_t*& out, bool& invalid) {
    CLeadByte lead = ReadLead(static_cast<unsigned char>(bytes[i]));
    std::size_t next = i + 1;
    int read = 0;
    // With -1 continuations the loop does not run, so a bad lead byte is consumed alone and yields
    // one replacement.
    while (read < lead.continuations && next < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[next]);
        if (byte < lead.low || byte > lead.high) {
            // The offending byte is not consumed, since it may start a character itself: E2 41
            // decodes to U+FFFD and then "A".
            break;
        }
        // For E2 82 AC, bits goes from 2 to 0x82 to 0x20AC.
        lead.bits = (lead.bits << 6) | (byte & 0x3Fu);
        // Only the first continuation byte has a narrowed range.
        lead.low = 0x80;
        lead.high = 0xBF;
        ++next;
        ++read;
    }
    if (lead.continuations > 0 && read == lead.continuations) {
        out = PutCodePoint(lead.bits, out);
    } else {
        *out++ = REPLACEMENT;
        invalid = true;
    }
    return next;
}

char* PutUtf8(std::uint32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// Encodes the character that starts at text[i] and returns where the next one starts.
std::size_t EncodeCharacter(std::u16string_view text, std::size_t i, char*& out, bool& replaced) {
    std::uint32_t codePoint = text[i];
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        const bool paired = codePoint <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                            text[i + 1] <= 0xDFFF;
        if (paired) {
            // Reverses PutCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else {
            codePoint = REPLACEMENT;
            replaced = true;
        }
    }
    out = PutUtf8(codePoint, out);
    return i + 1;
}

}  // namespace

char16_t* DecodeInto(std::string_view bytes, char16_t* out, bool& invalid) {
    // Unsigned, because where char is signed a byte of 0x80 or more would be negative and pass the
    // `< 0x80` test below.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // The size test must come first, so that a short tail is not read as a whole block.
        if (size - i >= BLOCK && textblock::IsAscii(in + i)) {
            textblock::Widen(in + i, out);
            out += BLOCK;
            i += BLOCK;
            continue;
        }
        // The ASCII before the block's first other byte one at a time, then that sequence.
        const std::size_t stop = std::min(size, i + BLOCK);
        while (i < stop && in[i] < 0x80) {
            *out++ = in[i++];
        }
        if (i < stop) {
            i = DecodeSequence(bytes, i, out, invalid);
        }
    }
    return out;
}

void Decode(std::string_view bytes, std::u16string& out, bool& invalid) {
    const std::size_t start = out.size();
    // One unit per byte is always enough: four bytes make at most two units, and each replacement
    // uses up at least one byte. The resize may move the buffer, so `bytes` must not point into
    // `out`.
    out.resize(start + bytes.size());
    char16_t* end = DecodeInto(bytes, out.data() + start, invalid);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* EncodeInto(std::u16string_view text, char* out, bool& replaced) {
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (size - i >= BLOCK && textblock::IsAscii(text.data() + i)) {
            textblock::Narrow(text.data() + i, out);
            out += BLOCK;
            i += BLOCK;
            continue;
        }
        const std::size_t stop = std::min(size, i + BLOCK);
        while (i < stop && text[i] < 0x80) {
            *out++ = static_cast<char>(text[i++]);
        }
        if (i < stop) {
            i = EncodeCharacter(text, i, out, replaced);
        }
    }
    return out;
}

// In pieces through a buffer on the stack, so that the result is written once, never sized for
// the worst case of three bytes a unit.
void Encode(std::u16string_view text, std::string& out, bool& replaced) {
    constexpr std::size_t PIECE = 4096;
    // A single unit needs at most three bytes, U+FFFD included, and a surrogate pair needs four
    // for its two units.
    char buffer[3 * PIECE];
    // Exact for pure ASCII; other text makes append grow the string further.
    out.reserve(out.size() + text.size());
    AdviseLargeBuffer(out.data() + out.size(), out.capacity() - out.size());
    while (!text.empty()) {
        std::size_t n = std::min(PIECE, text.size());
        // Only a full piece with more text after it gets here, so n drops to 4095 at the lowest
        // and the loop still advances. A high surrogate at the very end of the text stays in and
        // is replaced.
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
            --n;  // keep the pair together
        }
        const char* end = EncodeInto(text.substr(0, n), buffer, replaced);
        out.append(buffer, static_cast<std::size_t>(end - buffer));
        text.remove_prefix(n);
    }
}

}  // namespace corvelin::utf8
