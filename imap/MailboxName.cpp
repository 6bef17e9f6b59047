/*
 * Converts mailbox names between UTF-8 and modified UTF-7, going through UTF-16 in both
 * directions. Encoding copies printable ASCII and hands each maximal run of other units to
 * AppendShifted; it has no failure result. Decoding is strict: DecodeShifted checks each run,
 * WellPaired then checks the whole name, and a refusal at either step gives the caller the wire
 * text back.
 */
#include "imap/MailboxName.h"

#include <cstdint>

#include "platform/Utf8.h"

namespace corvelin::imap {

namespace {

// SextetOf is the inverse of this order, so the two must change together.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

// The range includes "&", so the encoder must test for "&" before calling this.
bool IsDirect(char16_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

// Packs units into 6-bit groups, high bits first: U+00E9 gives 000000 001110 1001, the last group
// is filled with two zeros, and the output is "&AOk-".
void AppendShifted(std::u16string_view units, std::string& out) {
    out.push_back('&');
    std::uint32_t bits = 0;
    int held = 0;
    for (char16_t unit : units) {
        // At most 4 bits are held over from the previous unit, so 20 at most matter here; older
        // ones shift out or are masked off.
        bits = (bits << 16) | unit;
        held += 16;
        while (held >= 6) {
            held -= 6;
            out.push_back(ALPHABET[(bits >> held) & 0x3F]);
        }
    }
    if (held > 0) {
        out.push_back(ALPHABET[(bits << (6 - held)) & 0x3F]);
    }
    out.push_back('-');
}

// The UTF-16 units of one shifted run (the text between "&" and "-").
bool DecodeShifted(std::string_view run, std::u16string& units) {
    std::uint32_t bits = 0;
    int held = 0;
    const std::size_t before = units.size();
    for (char c : run) {
        const int sextet = SextetOf(c);
        if (sextet < 0) {
            return false;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        held += 6;
        if (held >= 16) {
            held -= 16;
            const auto unit = static_cast<char16_t>((bits >> held) & 0xFFFF);
            // RFC 3501 §5.1.3: printable ASCII must stand for itself.
            if (IsDirect(unit)) {
                return false;
            }
            units.push_back(unit);
        }
    }
    // Leftover bits are padding: fewer than 6 of them, all zero.
    return held < 6 && (bits & ((1u << held) - 1)) == 0 && units.size() > before;
}

bool WellPaired(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return false;
            }
            // Steps over the low half, which the next turn would otherwise refuse as unpaired.
            ++i;
        } else if (units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string EncodeMailboxName(std::string_view utf8) {
    std::u16string units;
    bool invalid = false;
    utf8::Decode(utf8, units, invalid);
    std::string out;
    std::size_t i = 0;
    while (i < units.size()) {
        if (units[i] == u'&') {
            out.append("&-");
            ++i;
        } else if (IsDirect(units[i])) {
            out.push_back(static_cast<char>(units[i++]));
        } else {
            const std::size_t start = i;
            // Surrogates are not direct, so both halves of a pair land in the same run.
            while (i < units.size() && !IsDirect(units[i])) {
                ++i;
            }
            AppendShifted(std::u16string_view(units).substr(start, i - start), out);
        }
    }
    return out;
}

bool DecodeMailboxName(std::string_view wire, std::string& utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < wire.size();) {
        const char c = wire[i];
        if (c != '&') {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                utf8.assign(wire);
                return false;
            }
            units.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        // "-" is not in the base64 alphabet, so the first one found ends the shift.
        const std::size_t close = wire.find('-', i + 1);
        if (close == std::string_view::npos) {
            utf8.assign(wire);
            return false;
        }
        if (close == i + 1) {
            units.push_back(u'&');
        } else if (!DecodeShifted(wire.substr(i + 1, close - i - 1), units)) {
            utf8.assign(wire);
            return false;
        }
        i = close + 1;
    }
    if (!WellPaired(units)) {
        utf8.assign(wire);
        return false;
    }
    utf8.clear();
    bool replaced = false;
    utf8::Encode(units, utf8, replaced);
    return true;
}

}  // namespace corvelin::imap
