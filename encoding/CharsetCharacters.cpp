#include "encoding/CharsetCharacters.h"

#include <algorithm>

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"

namespace corvelin {

namespace {

struct NamedForm {
    std::string_view name;
    CharacterForm form;
};

constexpr NamedForm FORMS[] = {
    {"utf-8", CharacterForm::Utf8},
    {"utf8", CharacterForm::Utf8},
    {"gb2312", CharacterForm::DoubleByte},
    {"gbk", CharacterForm::DoubleByte},
    {"cp936", CharacterForm::DoubleByte},
    {"euc-cn", CharacterForm::DoubleByte},
    {"big5", CharacterForm::DoubleByte},
    {"big5-hkscs", CharacterForm::DoubleByte},
    {"cp950", CharacterForm::DoubleByte},
    {"euc-kr", CharacterForm::DoubleByte},
    {"ks_c_5601-1987", CharacterForm::DoubleByte},
    {"cp949", CharacterForm::DoubleByte},
    {"uhc", CharacterForm::DoubleByte},
    {"shift_jis", CharacterForm::ShiftJis},
    {"shift-jis", CharacterForm::ShiftJis},
    {"sjis", CharacterForm::ShiftJis},
    {"x-sjis", CharacterForm::ShiftJis},
    {"windows-31j", CharacterForm::ShiftJis},
    {"cp932", CharacterForm::ShiftJis},
    {"euc-jp", CharacterForm::EucJp},
    {"gb18030", CharacterForm::Gb18030},
};

bool Between(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

std::size_t Utf8End(std::string_view text, std::size_t i) {
    std::size_t end = i + 1;
    if (static_cast<unsigned char>(text[i]) >= 0xC0) {
        while (end < text.size() && end - i < 4 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return end;
}

// How many bytes the character that begins with lead takes, by the charset's lead-byte rule.
std::size_t LeadLength(std::string_view text, std::size_t i, CharacterForm form) {
    const auto lead = static_cast<unsigned char>(text[i]);
    switch (form) {
        case CharacterForm::DoubleByte:
            return Between(lead, 0x81, 0xFE) ? 2 : 1;
        case CharacterForm::ShiftJis:
            return Between(lead, 0x81, 0x9F) || Between(lead, 0xE0, 0xFC) ? 2 : 1;
        case CharacterForm::EucJp:
            return lead == 0x8F ? 3 : lead == 0x8E || Between(lead, 0xA1, 0xFE) ? 2 : 1;
        case CharacterForm::Gb18030:
            if (!Between(lead, 0x81, 0xFE)) {
                return 1;
            }
            return i + 1 < text.size() && IsAsciiDigit(text[i + 1]) ? 4 : 2;
        default:
            return 1;
    }
}

}  // namespace

CharacterForm CharacterFormOf(std::string_view charset) {
    for (const NamedForm& entry : FORMS) {
        if (EqualsIgnoringCase(charset, entry.name)) {
            return entry.form;
        }
    }
    return CharacterForm::SingleByte;
}

std::size_t CharacterEnd(std::string_view text, std::size_t i, CharacterForm form) {
    if (form == CharacterForm::Utf8) {
        return Utf8End(text, i);
    }
    return std::min(text.size(), i + LeadLength(text, i, form));
}

}  // namespace corvelin
