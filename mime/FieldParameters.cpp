#include "mime/FieldParameters.h"

#include <cstddef>

#include "encoding/AsciiCase.h"
#include "mime/HeaderFields.h"

namespace corvelin {

namespace {

constexpr std::string_view BLANKS = " \t\r\n";
constexpr std::size_t NONE = std::string_view::npos;

bool IsBlank(char c) {
    return BLANKS.find(c) != NONE;
}

std::size_t SkipBlanks(std::string_view field, std::size_t pos) {
    while (pos < field.size() && IsBlank(field[pos])) {
        ++pos;
    }
    return pos;
}

// Reads the quoted string that begins at pos (at its opening quote) into value; returns the
// position after its closing quote, or the end of the field when it does not close.
std::size_t ReadQuoted(std::string_view field, std::size_t pos, std::string& value) {
    for (++pos; pos < field.size(); ++pos) {
        if (field[pos] == '"') {
            return pos + 1;
        }
        // Only the two characters that a quoted string must escape are unescaped; another
        // backslash is kept, since senders write file paths with unescaped backslashes.
        if (field[pos] == '\\' && pos + 1 < field.size() &&
            (field[pos + 1] == '"' || field[pos + 1] == '\\')) {
            ++pos;
        }
        value.push_back(field[pos]);
    }
    return pos;
}

// The position just after the next ";" at or after pos that stands outside a quoted string, or
// the end of the field.
std::size_t NextParameter(std::string_view field, std::size_t pos) {
    while (pos < field.size()) {
        if (field[pos] == ';') {
            return pos + 1;
        }
        if (field[pos] == '"') {
            std::string ignored;
            pos = ReadQuoted(field, pos, ignored);
        } else {
            ++pos;
        }
    }
    return pos;
}

// Reads one "attribute = value" at pos; returns the position after the value.
std::size_t ReadParameter(std::string_view field, std::size_t pos, std::string_view& attribute,
                          std::string& value) {
    const std::size_t nameStart = SkipBlanks(field, pos);
    std::size_t nameEnd = nameStart;
    while (nameEnd < field.size() && field[nameEnd] != '=' && field[nameEnd] != ';' &&
           !IsBlank(field[nameEnd])) {
        ++nameEnd;
    }
    attribute = field.substr(nameStart, nameEnd - nameStart);
    pos = SkipBlanks(field, nameEnd);
    if (pos >= field.size() || field[pos] != '=') {
        attribute = {};
        return pos;
    }
    pos = SkipBlanks(field, pos + 1);
    if (pos < field.size() && field[pos] == '"') {
        return ReadQuoted(field, pos, value);
    }
    const std::size_t valueStart = pos;
    while (pos < field.size() && field[pos] != ';' && !IsBlank(field[pos])) {
        ++pos;
    }
    value.assign(field.substr(valueStart, pos - valueStart));
    return pos;
}

}  // namespace

std::string_view FieldToken(std::string_view field) {
    std::string_view token = field.substr(0, field.find(';'));
    const std::size_t first = token.find_first_not_of(BLANKS);
    if (first == NONE) {
        return {};
    }
    return token.substr(first, token.find_last_not_of(BLANKS) - first + 1);
}

std::string ExtractParameter(std::string_view field, std::string_view name) {
    for (std::size_t pos = NextParameter(field, 0); pos < field.size();
         pos = NextParameter(field, pos)) {
        std::string_view attribute;
        std::string value;
        pos = ReadParameter(field, pos, attribute, value);
        if (!attribute.empty() && EqualsIgnoringCase(attribute, name)) {
            return value;
        }
    }
    return {};
}

std::string GetContentCharset(std::string_view header) {
    const std::string_view block = GetHeaderPart(header);
    std::size_t pos = 0;
    std::string_view value;
    while (NextHeaderField(block, "Content-Type", pos, value)) {
        std::string charset = ExtractParameter(UnfoldFieldValue(value), "charset");
        if (!charset.empty()) {
            return charset;
        }
    }
    return {};
}

}  // namespace corvelin
