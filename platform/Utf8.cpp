#include "platform/Utf8.h"

#include <cstdint>

namespace corvelin::utf8 {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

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

void AppendCodePoint(std::uint32_t codePoint, std::u16string& out) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

}  // namespace

void Decode(std::string_view bytes, std::u16string& out, bool& invalid) {
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        if (first < 0x80) {
            out.push_back(first);
            ++i;
            continue;
        }
        CLeadByte lead = ReadLead(first);
        std::size_t next = i + 1;
        int read = 0;
        while (read < lead.continuations && next < size) {
            const auto byte = static_cast<unsigned char>(bytes[next]);
            if (byte < lead.low || byte > lead.high) {
                break;
            }
            lead.bits = (lead.bits << 6) | (byte & 0x3Fu);
            lead.low = 0x80;
            lead.high = 0xBF;
            ++next;
            ++read;
        }
        if (lead.continuations > 0 && read == lead.continuations) {
            AppendCodePoint(lead.bits, out);
        } else {
            out.push_back(REPLACEMENT);
            invalid = true;
        }
        i = next;
    }
}

void Encode(std::u16string_view text, std::string& out, bool& replaced) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            const bool paired = codePoint <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 &&
                                text[i + 1] <= 0xDFFF;
            if (paired) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
                ++i;
            } else {
                codePoint = REPLACEMENT;
                replaced = true;
            }
        }
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
}

}  // namespace corvelin::utf8
