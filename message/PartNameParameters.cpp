#include "message/PartNameParameters.h"

#include <algorithm>

#include "encoding/AsciiCharacters.h"
#include "encoding/CharsetCharacters.h"
#include "encoding/HeaderWord.h"
#include "encoding/QuotedPrintable.h"
#include "message/HeaderFolding.h"

namespace corvelin {

namespace {

// RFC 2045 §5.1: the characters a token may hold.
bool IsTokenCharacter(unsigned char c) {
    constexpr std::string_view TSPECIALS = "()<>@,;:\\\"/[]?=";
    return c > 32 && c < 127 && TSPECIALS.find(static_cast<char>(c)) == std::string_view::npos;
}

// RFC 2231 §7: the characters that stand for themselves in an extended value.
bool IsAttributeCharacter(unsigned char c) {
    constexpr std::string_view OTHERS = "!#$&+-.^_`|~";
    return IsAsciiLetterOrDigit(static_cast<char>(c)) ||
           OTHERS.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::size_t PercentLength(std::string_view bytes) {
    std::size_t length = 0;
    for (char c : bytes) {
        length += IsAttributeCharacter(static_cast<unsigned char>(c)) ? 1 : 3;
    }
    return length;
}

void AppendPercentEncoded(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (IsAttributeCharacter(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HexDigit(b >> 4));
            out.push_back(HexDigit(b & 15u));
        }
    }
}

// Characters of an attribute that the folding adds around a parameter on a line of its own: the
// space that begins the line, "=" and the ";" that may follow.
constexpr std::size_t PARAMETER_FRAME = 3;

// The sections of an extended value that does not fit on one line: each as long as a folded line
// allows, the first carrying the charset and an empty language.
std::string Sections(std::string_view name, std::string_view charset) {
    const CharacterForm form = CharacterFormOf(charset);
    std::string out;
    std::size_t index = 0;
    for (std::size_t i = 0; i < name.size(); ++index) {
        std::string section = "filename*" + std::to_string(index) + "*=";
        if (index == 0) {
            section.append(charset).append("''");
        }
        const std::size_t room =
            FOLDED_HEADER_LINE -
            std::min(FOLDED_HEADER_LINE - 1, section.size() + PARAMETER_FRAME - 1);
        std::size_t end = CharacterEnd(name, i, form);
        std::size_t used = PercentLength(name.substr(i, end - i));
        while (end < name.size()) {
            const std::size_t next = CharacterEnd(name, end, form);
            const std::size_t length = PercentLength(name.substr(end, next - end));
            if (used + length > room) {
                break;
            }
            used += length;
            end = next;
        }
        AppendPercentEncoded(section, name.substr(i, end - i));
        out.append(index == 0 ? "" : "; ").append(section);
        i = end;
    }
    return out;
}

}  // namespace

std::string ContentTypeNameParameter(std::string_view name, std::string_view charset) {
    if (HasEightBitBytes(name)) {
        // Room on a folded line for ' name="', a word and the closing quote.
        constexpr std::size_t OPENING = 7;
        const std::string words = EncodeHeaderWords(
            name, charset, WordContext::Phrase, FOLDED_HEADER_LINE - OPENING - 1, MAX_ENCODED_WORD);
        return "name=\"" + words + "\"";
    }
    const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return IsTokenCharacter(static_cast<unsigned char>(c));
    });
    return "name=" + (token ? std::string(name) : Quoted(name));
}

std::string DispositionFileNameParameters(std::string_view name, std::string_view charset) {
    if (!HasEightBitBytes(name)) {
        return "filename=" + Quoted(name);
    }
    std::string single = "filename*=";
    single.append(charset).append("''");
    AppendPercentEncoded(single, name);
    if (single.size() + PARAMETER_FRAME - 1 <= FOLDED_HEADER_LINE) {
        return single;
    }
    return Sections(name, charset);
}

}  // namespace corvelin
