#include "platform/HzPage.h"

#include "platform/IconvPage.h"

namespace corvelin::hzpage {

namespace {

constexpr UINT GB2312 = 20936;

bool IsGbByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}

// Decodes the run of GB 2312 pairs that starts at pos (after its "~{"); returns where the run
// ends: after its "~}", at its line end, or at the end of bytes.
std::size_t DecodeRun(std::string_view bytes, std::size_t pos, std::u16string& out, bool& invalid) {
    std::string euc;
    while (pos < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c == '~' && pos + 1 < bytes.size() && bytes[pos + 1] == '}') {
            pos += 2;
            break;
        }
        if (c == '\r' || c == '\n') {
            break;
        }
        if (IsGbByte(c) && pos + 1 < bytes.size() &&
            IsGbByte(static_cast<unsigned char>(bytes[pos + 1]))) {
            euc.push_back(static_cast<char>(c | 0x80));
            euc.push_back(static_cast<char>(static_cast<unsigned char>(bytes[pos + 1]) | 0x80));
            pos += 2;
            continue;
        }
        iconvpage::Decode(GB2312, euc, out, invalid);
        euc.clear();
        out.push_back(0xFFFD);
        invalid = true;
        ++pos;
    }
    iconvpage::Decode(GB2312, euc, out, invalid);
    return pos;
}

}  // namespace

bool IsAvailable() {
    return iconvpage::IsAvailable(GB2312);
}

bool Decode(std::string_view bytes, std::u16string& out, bool& invalid) {
    if (!IsAvailable()) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        const char next = pos + 1 < bytes.size() ? bytes[pos + 1] : '\0';
        if (c == '~' && next == '{') {
            pos = DecodeRun(bytes, pos + 2, out, invalid);
            continue;
        }
        if (c == '~' && (next == '~' || next == '\n' || next == '\r')) {
            if (next == '~') {
                out.push_back(u'~');
            }
            pos += next == '\r' && pos + 2 < bytes.size() && bytes[pos + 2] == '\n' ? 3 : 2;
            continue;
        }
        const bool bad = c >= 0x80 || c == '~';
        out.push_back(bad ? char16_t{0xFFFD} : static_cast<char16_t>(c));
        invalid = invalid || bad;
        ++pos;
    }
    return true;
}

bool Encode(std::u16string_view text, std::string& out, char defaultChar, bool& usedDefault) {
    std::string euc;
    if (!iconvpage::Encode(GB2312, text, euc, defaultChar, usedDefault)) {
        return false;
    }
    bool inRun = false;
    for (std::size_t pos = 0; pos < euc.size(); ++pos) {
        const auto c = static_cast<unsigned char>(euc[pos]);
        if (c >= 0x80 && pos + 1 < euc.size()) {
            out.append(inRun ? "" : "~{");
            inRun = true;
            out.push_back(static_cast<char>(c & 0x7F));
            out.push_back(static_cast<char>(static_cast<unsigned char>(euc[++pos]) & 0x7F));
            continue;
        }
        out.append(inRun ? "~}" : "");
        inRun = false;
        out.append(c == '~' ? "~~" : std::string(1, static_cast<char>(c)));
    }
    out.append(inRun ? "~}" : "");
    return true;
}

}  // namespace corvelin::hzpage
