#include "mime/HeaderFields.h"

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/EncodedWordDecoder.h"
#include "mime/HeaderFieldReader.h"

namespace corvelin {

namespace {

// The occurrence-th field called name in the header block of a whole message text, found in
// the walk that finds the block's end, which stops there: a single lookup reads no further.
bool FindMessageField(std::string_view text, std::string_view name, int occurrence,
                      HeaderField& found) {
    if (occurrence < 0) {
        return false;
    }
    CHeaderFieldReader reader(text, true);
    while (reader.Next(found)) {
        if (EqualsIgnoringCase(found.name, name) && occurrence-- == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void FindHeaderEnd(std::string_view text, bool message, std::size_t& headerEnd,
                   std::size_t& bodyStart) {
    CHeaderFieldReader reader(text, message);
    HeaderField field;
    while (reader.Next(field)) {
    }
    headerEnd = reader.GetHeaderEnd();
    bodyStart = reader.GetBodyStart();
}

std::string_view GetHeaderPart(std::string_view text) {
    std::size_t headerEnd = 0;
    std::size_t bodyStart = 0;
    FindHeaderEnd(text, true, headerEnd, bodyStart);
    return text.substr(0, headerEnd);
}

std::string UnfoldFieldValue(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\n' || (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')) {
            continue;
        }
        text.push_back(c == '\t' ? ' ' : c);
    }
    std::size_t first = 0;
    while (first < text.size() && IsCSpace(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && IsCSpace(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

std::string GetRawHeaderField(std::string_view text, std::string_view name, int occurrence) {
    HeaderField field;
    return FindMessageField(text, name, occurrence, field) ? UnfoldFieldValue(field.value)
                                                           : std::string();
}

std::string GetHeaderField(std::string_view text, std::string_view name, int occurrence) {
    std::string value = GetRawHeaderField(text, name, occurrence);
    // Decoding comes after trimming, so blanks produced by an encoded word survive.
    DecodeEncodedWords(value);
    return value;
}

std::string GetHeaderFieldAsUtf8(std::string_view text, std::string_view name,
                                 std::string_view rawCharset) {
    std::string value = GetRawHeaderField(text, name);
    DecodeEncodedWords(value, true, rawCharset);
    return value;
}

bool HasHeaderField(std::string_view text, std::string_view name) {
    HeaderField field;
    return FindMessageField(text, name, 0, field);
}

}  // namespace corvelin
