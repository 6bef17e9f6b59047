#include "mime/ParsedHeader.h"

#include "encoding/AsciiCase.h"
#include "encoding/EncodedWordDecoder.h"
#include "mime/FieldParameters.h"
#include "mime/HeaderFields.h"

namespace corvelin {

CParsedHeader::CParsedHeader(std::string_view text, bool message) {
    CHeaderFieldReader reader(text, message);
    HeaderField field;
    while (reader.Next(field)) {
        m_fields.push_back(field);
    }
    m_block = text.substr(0, reader.GetHeaderEnd());
    m_body = text.substr(reader.GetBodyStart());
}

const HeaderField* CParsedHeader::Find(std::string_view name, int occurrence) const {
    if (occurrence < 0) {
        return nullptr;
    }
    for (const HeaderField& field : m_fields) {
        if (EqualsIgnoringCase(field.name, name) && occurrence-- == 0) {
            return &field;
        }
    }
    return nullptr;
}

std::string CParsedHeader::GetRaw(std::string_view name, int occurrence) const {
    const HeaderField* field = Find(name, occurrence);
    return field == nullptr ? std::string() : UnfoldFieldValue(field->value);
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
    for (const HeaderField& field : m_fields) {
        if (EqualsIgnoringCase(field.name, "Content-Type")) {
            std::string charset = ExtractParameter(UnfoldFieldValue(field.value), "charset");
            if (!charset.empty()) {
                return charset;
            }
        }
    }
    return {};
}

}  // namespace corvelin
