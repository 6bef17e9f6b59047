#include "mime/FieldParameters.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/DecimalNumber.h"
#include "encoding/EncodedWordDecoder.h"
#include "mime/ParsedHeader.h"
#include "platform/HexDigit.h"

namespace corvelin {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

std::size_t SkipBlanks(std::string_view field, std::size_t pos) {
    while (pos < field.size() && IsSpaceTabCrLf(field[pos])) {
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
           !IsSpaceTabCrLf(field[nameEnd])) {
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
    while (pos < field.size() && field[pos] != ';' && !IsSpaceTabCrLf(field[pos])) {
        ++pos;
    }
    value.assign(field.substr(valueStart, pos - valueStart));
    return pos;
}

struct Parameter {
    std::string_view attribute;
    std::string value;
};

// Every "attribute = value" of the field, in order.
std::vector<Parameter> Parameters(std::string_view field) {
    std::vector<Parameter> parameters;
    for (std::size_t pos = NextParameter(field, 0); pos < field.size();
         pos = NextParameter(field, pos)) {
        Parameter parameter;
        pos = ReadParameter(field, pos, parameter.attribute, parameter.value);
        if (!parameter.attribute.empty()) {
            parameters.push_back(std::move(parameter));
        }
    }
    return parameters;
}

// RFC 2231 §4: "%" and two hexadecimal digits stand for a byte; any other "%" stays as it is.
void AppendPercentDecoded(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
}

// The charset of an extended value (before its first "'"), and the position of its bytes
// (after the second "'"); without the two quotes the whole value is bytes.
std::size_t SplitExtended(std::string_view value, std::string* charset) {
    const std::size_t first = value.find('\'');
    const std::size_t second = first == NONE ? NONE : value.find('\'', first + 1);
    if (second == NONE) {
        return 0;
    }
    if (charset != nullptr) {
        charset->assign(value.substr(0, first));
    }
    return second + 1;
}

// The section number of attribute when it is name "*" digits, with or without a final "*"
// (encoded); -1 otherwise.
int SectionNumber(std::string_view attribute, std::string_view name, bool& encoded) {
    if (attribute.size() <= name.size() + 1 || !StartsWithIgnoringCase(attribute, name) ||
        attribute[name.size()] != '*') {
        return -1;
    }
    std::string_view digits = attribute.substr(name.size() + 1);
    encoded = digits.back() == '*';
    if (encoded) {
        digits.remove_suffix(1);
    }
    // Ten thousand sections of a name is far beyond any line a sender writes.
    std::uint64_t number = 0;
    if (digits.size() > 4 || !ParseDigits(digits, number)) {
        return -1;
    }
    return static_cast<int>(number);
}

// RFC 2231 §3: the sections of name, joined from number 0 up to the first one missing.
bool JoinSections(const std::vector<Parameter>& parameters, std::string_view name,
                  std::string& value, std::string* charset) {
    bool found = false;
    for (int number = 0;; ++number) {
        const Parameter* section = nullptr;
        bool encoded = false;
        for (const Parameter& parameter : parameters) {
            bool isEncoded = false;
            if (SectionNumber(parameter.attribute, name, isEncoded) == number) {
                section = &parameter;
                encoded = isEncoded;
                break;
            }
        }
        if (section == nullptr) {
            return found;
        }
        std::string_view text = section->value;
        if (encoded) {
            text.remove_prefix(number == 0 ? SplitExtended(text, charset) : 0);
            AppendPercentDecoded(value, text);
        } else {
            value.append(text);
        }
        found = true;
    }
}

// The charset of the first encoded word in text, "" when it has none.
std::string FirstWordCharset(std::string_view text) {
    const std::size_t open = text.find("=?");
    const std::size_t close = open == NONE ? NONE : text.find('?', open + 2);
    return close == NONE ? std::string() : std::string(text.substr(open + 2, close - open - 2));
}

// After the last "/" of name, zero bytes left out. No charset uses the byte of "/" inside a
// character of several bytes, so the byte always is the separator.
std::string LastPathComponent(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    std::string last;
    for (char c : name.substr(slash == NONE ? 0 : slash + 1)) {
        if (c != '\0') {
            last.push_back(c);
        }
    }
    return last;
}

}  // namespace

std::string DecodeParameter(std::string_view field, std::string_view name, std::string* charset) {
    if (charset != nullptr) {
        charset->clear();
    }
    const std::vector<Parameter> parameters = Parameters(field);
    const std::string extended = std::string(name) + "*";
    std::string value;
    for (const Parameter& parameter : parameters) {
        if (EqualsIgnoringCase(parameter.attribute, extended)) {
            const std::string_view text = parameter.value;
            AppendPercentDecoded(value, text.substr(SplitExtended(text, charset)));
            return value;
        }
    }
    if (JoinSections(parameters, name, value, charset)) {
        return value;
    }
    for (const Parameter& parameter : parameters) {
        if (EqualsIgnoringCase(parameter.attribute, name)) {
            value = parameter.value;
            if (value.find("=?") != NONE) {
                if (charset != nullptr) {
                    *charset = FirstWordCharset(value);
                }
                DecodeEncodedWords(value);
            }
            return value;
        }
    }
    return value;
}

std::string AttachmentFileName(std::string_view disposition, std::string_view contentType,
                               std::string* charset) {
    const std::pair<std::string_view, std::string_view> places[] = {
        {disposition, "filename"}, {contentType, "filename"}, {contentType, "name"}};
    for (const auto& [field, parameter] : places) {
        const std::string name = DecodeParameter(field, parameter, charset);
        if (!name.empty()) {
            return LastPathComponent(name);
        }
    }
    return {};
}

std::string_view FieldToken(std::string_view field) {
    std::string_view token = field.substr(0, field.find(';'));
    while (!token.empty() && IsSpaceTabCrLf(token.front())) {
        token.remove_prefix(1);
    }
    while (!token.empty() && IsSpaceTabCrLf(token.back())) {
        token.remove_suffix(1);
    }
    return token;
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
    return CParsedHeader(header).GetContentCharset();
}

}  // namespace corvelin
