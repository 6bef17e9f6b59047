#include "mime/MimeParser.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "encoding/AsciiCase.h"
#include "encoding/Base64Codec.h"
#include "encoding/Base64Text.h"
#include "encoding/MimeTypeTable.h"
#include "encoding/QuotedPrintableDecoder.h"
#include "mime/FieldParameters.h"
#include "mime/HeaderFields.h"
#include "mime/LineEnds.h"

namespace corvelin {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Where a delimiter line is found and what kind it is.
struct DelimiterLine {
    std::size_t start = NONE;  // at its "--"
    std::size_t after = 0;     // after its line end, or after the "--" of a closing delimiter
    bool closing = false;
};

// Checks the text after a delimiter that stands at the start of a line: "--" closes the body; a
// delimiter line that opens a part holds nothing else but spaces and TABs (transport padding,
// RFC 2046 §5.1.1) before its line end or the end of the text. False for anything else.
bool ReadDelimiterEnd(std::string_view text, DelimiterLine& line, std::size_t pos) {
    if (text.substr(pos, 2) == "--") {
        line.closing = true;
        line.after = pos + 2;
        return true;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    const std::size_t lineEnd = LineEndAt(text, pos);
    if (pos < text.size() && lineEnd == 0) {
        return false;
    }
    line.after = pos + lineEnd;
    return true;
}

// The first delimiter line at or after from. A candidate that does not begin a line, or whose
// line holds more, sends the search on to the next line; since a delimiter holds no line end,
// every byte is searched once and the search is linear however the text is built. glibc's
// memmem is linear in the worst case too.
DelimiterLine FindDelimiterLine(std::string_view text, std::string_view delimiter,
                                std::size_t from) {
    DelimiterLine line;
    std::size_t pos = from;
    while (pos < text.size()) {
        const void* hit =
            ::memmem(text.data() + pos, text.size() - pos, delimiter.data(), delimiter.size());
        if (hit == nullptr) {
            break;
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if ((pos == 0 || text[pos - 1] == '\n') &&
            ReadDelimiterEnd(text, line, pos + delimiter.size())) {
            line.start = pos;
            return line;
        }
        pos = text.find('\n', pos);
        if (pos == NONE) {
            break;
        }
        ++pos;
    }
    line.start = NONE;
    return line;
}

std::string TransferEncoding(std::string_view header) {
    return std::string(FieldToken(GetRawHeaderField(header, "Content-Transfer-Encoding")));
}

// The body decoded as its transfer encoding says; other encodings leave it as it is.
std::string DecodeContent(std::string_view body, std::string_view encoding, CBase64Codec& codec) {
    std::string decoded;
    if (EqualsIgnoringCase(encoding, "quoted-printable")) {
        AppendQuotedPrintableDecoded(body, decoded);
    } else if (EqualsIgnoringCase(encoding, "base64")) {
        AppendBase64Decoded(body, decoded, codec);
    } else {
        decoded.assign(body);
    }
    return decoded;
}

void SetData(CParsedAttachment& record, const void* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) {
        throw std::length_error("attachment beyond 32-bit size");
    }
    record.m_data.reset(new BYTE[size]);
    if (size > 0) {
        std::memcpy(record.m_data.get(), data, size);
    }
    record.m_dataSize = static_cast<DWORD>(size);
}

// The part's file name: the filename parameter of its Content-Disposition (RFC 2183 §2.3), or
// one that a sender put into its Content-Type, decoded (RFC 2231, RFC 2047).
std::string FileName(std::string_view header, std::string_view contentField) {
    std::string name =
        DecodeParameter(GetRawHeaderField(header, "Content-Disposition"), "filename");
    return name.empty() ? DecodeParameter(contentField, "filename") : name;
}

}  // namespace

void CMimeParser::ParseBody(std::string_view text, std::unique_ptr<CParsedAttachment>& list) {
    std::size_t headerEnd = 0;
    std::size_t bodyStart = 0;
    const bool blankLine = FindBlankLine(text, headerEnd, bodyStart);
    m_header = blankLine ? text.substr(0, headerEnd) : text;
    const std::string_view body = blankLine ? text.substr(bodyStart) : std::string_view();
    m_charset = GetContentCharset(m_header);
    const std::string contentField = GetRawHeaderField(m_header, "Content-Type");
    const std::string boundary = ExtractParameter(contentField, "boundary");
    if (boundary.empty()) {
        ParseSinglePart(body, FieldToken(contentField));
        return;
    }
    m_boundary = "--" + boundary;
    WalkParts(body, list);
}

void CMimeParser::ParseSinglePart(std::string_view body, std::string_view contentType) {
    m_text = DecodeContent(body, TransferEncoding(m_header), *m_codec);
    if (EqualsIgnoringCase(contentType, "text/html")) {
        m_html.swap(m_text);
    }
}

void CMimeParser::WalkParts(std::string_view body, std::unique_ptr<CParsedAttachment>& list) {
    std::size_t start = 0;
    for (int count = 0; count < MAX_PARTS; ++count) {
        std::string_view part;
        std::size_t end = 0;
        if (!ExtractPart(body, m_boundary, start, part, end)) {
            return;
        }
        if (part.size() >= MIN_PART_SIZE) {
            ParsePart(part, list);
        }
        start = end;
    }
}

bool CMimeParser::ExtractPart(std::string_view text, std::string_view delimiter, std::size_t start,
                              std::string_view& part, std::size_t& end) {
    if (delimiter.empty()) {
        return false;
    }
    const DelimiterLine opening = FindDelimiterLine(text, delimiter, start);
    if (opening.start == NONE || opening.closing) {
        return false;
    }
    const DelimiterLine next = FindDelimiterLine(text, delimiter, opening.after);
    if (next.start == NONE) {
        part = text.substr(opening.after);
        end = text.size();
        return true;
    }
    // The line end before a delimiter line belongs to the delimiter (RFC 2046 §5.1.1).
    const std::size_t stop = std::max(opening.after, next.start - LineEndBefore(text, next.start));
    part = text.substr(opening.after, stop - opening.after);
    end = next.start;
    return true;
}

void CMimeParser::ParsePart(std::string_view part, std::unique_ptr<CParsedAttachment>& list) {
    std::size_t headerEnd = 0;
    std::size_t bodyStart = 0;
    if (!FindBlankLine(part, headerEnd, bodyStart)) {
        return;  // no header block, so no content type
    }
    const std::string_view header = part.substr(0, headerEnd);
    const std::string contentField = GetRawHeaderField(header, "Content-Type");
    const std::string_view type = FieldToken(contentField);
    if (type.empty()) {
        return;
    }
    if (m_charset.empty()) {
        m_charset = GetContentCharset(header);
    }
    if (StartsWithIgnoringCase(type, "multipart/")) {
        ParseNested(part, list);
        return;
    }
    const std::string_view body = part.substr(bodyStart);
    if (StartsWithIgnoringCase(type, "text/") && FileName(header, contentField).empty()) {
        std::string& found = EqualsIgnoringCase(type, "text/html") ? m_html : m_text;
        if (found.empty()) {
            found = DecodeContent(body, TransferEncoding(header), *m_codec);
        }
        return;
    }
    AddAttachment(contentField, header, body, list);
}

void CMimeParser::ParseNested(std::string_view part, std::unique_ptr<CParsedAttachment>& list) {
    if (m_depth >= MAX_NESTING) {
        return;
    }
    CMimeParser nested(m_depth + 1, *m_codec);
    nested.ParseBody(part, list);
    if (m_text.empty()) {
        m_text.swap(nested.m_text);
    }
    if (m_html.empty()) {
        m_html.swap(nested.m_html);
    }
    if (m_charset.empty()) {
        m_charset.swap(nested.m_charset);
    }
}

void CMimeParser::AddAttachment(std::string_view contentField, std::string_view header,
                                std::string_view body, std::unique_ptr<CParsedAttachment>& list) {
    auto record = std::make_unique<CParsedAttachment>();
    const std::string_view type = FieldToken(contentField);
    record->m_contentType = type;
    record->m_charset = GetContentCharset(header);
    record->m_fileName = FileName(header, contentField);
    record->m_name =
        AttachmentFileName(GetRawHeaderField(header, "Content-Disposition"), contentField);
    if (record->m_name.empty()) {
        record->m_name = "Att" + std::to_string(m_nameCounter++) + ContentTypeToExtension(type);
    }
    const std::string encoding = TransferEncoding(header);
    if (EqualsIgnoringCase(encoding, "base64")) {
        if (body.size() > 0xFFFFFFFFu) {
            throw std::length_error("attachment beyond 32-bit size");
        }
        m_codec->Decode(body.data(), static_cast<DWORD>(body.size()));
        SetData(*record, m_codec->GetDecodedData(), m_codec->GetDecodedSize());
    } else if (EqualsIgnoringCase(encoding, "quoted-printable")) {
        const std::string decoded = DecodeContent(body, encoding, *m_codec);
        SetData(*record, decoded.data(), decoded.size());
    } else {
        SetData(*record, body.data(), body.size());
    }
    record->m_next = std::move(list);
    list = std::move(record);
}

std::string CMimeParser::ExtractParameter(std::string_view field, std::string_view name) {
    return corvelin::ExtractParameter(field, name);
}

}  // namespace corvelin
