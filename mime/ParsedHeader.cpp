#include "mime/ParsedHeader.h"

#include "encoding/AsciiCase.h"
#include "encoding/EncodedWordDecoder.h"
#include "mime/FieldParameters.h"
#include "mime/HeaderFields.h"

namespace corvelin {

CParsedHeader::CParsedHeader(std::string_view text, bool message) : m_rest(text, message) {
    CHeaderFieldReader reader = m_rest;
    HeaderField field;
    while (reader.Next(field)) {
        if (m_fields.size() < MAX_HELD_FIELDS) {
            m_fields.push_back(field);
            m_rest = reader;
        } else {
            m_more = true;
        }
    }
    m_block = text.substr(0, reader.GetHeaderEnd());
    m_body = text.substr(reader.GetBodyStart());
}

template <typename Take>
bool CParsedHeader::EachNamed(std::string_view name, Take take) const {
    for (const HeaderField& field : m_fields) {
        if (EqualsIgnoringCase(field.name, name) && take(field)) {
            return true;
        }
    }
    if (m_more) {
        CHeaderFieldReader reader = m_rest;
        HeaderField field;
        while (reader.Next(field)) {
            if (EqualsIgnoringCase(field.name, name) && take(field)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<HeaderField> CParsedHeader::Find(std::string_view name, int occurrence) const {
    std::optional<HeaderField> found;
    if (occurrence >= 0) {
        EachNamed(name, [&](const HeaderField& field) {
            if (occurrence-- > 0) {
                return false;
            }
            found = field;
            return true;
        });
    }
    return found;
}

std::string CParsedHeader::GetRaw(std::string_view name, int occurrence) const {
    const std::optional<HeaderField> field = Find(name, occurrence);
    return field ? UnfoldFieldValue(field->value) : std::string();
}

std::string CParsedHeader::Get(std::string_view name, int occurrence) const {
    std::string value = GetRaw(name, occurrence);
    DecodeEncodedWords(value);
    return value;
}

std::string CParsedHeader::GetAsUtf8(std::string_view name, std::string_view rawCharset) const {
    std::string value = GetRaw(name);
    DecodeEncodedWords(value, true, rawCharset);
    return value;
}

std::string CParsedHeader::GetContentCharset() const {
    std::string charset;
    EachNamed("Content-Type", [&](const HeaderField& field) {
        charset = ExtractParameter(UnfoldFieldValue(field.value), "charset");
        return !charset.empty();
    });
    return charset;
}

}  // namespace corvelin
