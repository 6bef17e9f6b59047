#include "mime/MimeParser.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/Base64Codec.h"
#include "encoding/Base64Text.h"
#include "encoding/MimeTypeTable.h"
#include "encoding/QuotedPrintableDecoder.h"
#include "encoding/Utf8Scan.h"
#include "mime/FieldParameters.h"
#include "mime/LineEnds.h"
#include "platform/HugePages.h"

namespace corvelin {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Every byte of 128 or above.
const std::string EIGHT_BIT = [] {
    std::string bytes;
    for (int b = 128; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}();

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
    while (pos < text.size() && IsSpaceOrTab(text[pos])) {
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
// memmem is linear in the worst case too. The text up to the delimiter's first byte (a hyphen,
// which base64 lacks) is skipped with memchr first, far faster than memmem over an attachment.
DelimiterLine FindDelimiterLine(std::string_view text, std::string_view delimiter,
                                std::size_t from) {
    DelimiterLine line;
    std::size_t pos = from;
    while (pos < text.size() && !delimiter.empty()) {
        const void* first = std::memchr(text.data() + pos, delimiter[0], text.size() - pos);
        if (first == nullptr) {
            break;
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(first) - text.data());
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
std::string FileName(std::string_view disposition, std::string_view contentField) {
    std::string name = DecodeParameter(disposition, "filename");
    return name.empty() ? DecodeParameter(contentField, "filename") : name;
}

// A part its sender meant as a file: one with a file name, or with the disposition
// "attachment" (RFC 2183 §2.2), or one of a type that is no text.
bool IsFilePart(std::string_view type, std::string_view disposition,
                std::string_view contentField) {
    return !StartsWithIgnoringCase(type, "text/") ||
           EqualsIgnoringCase(FieldToken(disposition), "attachment") ||
           !FileName(disposition, contentField).empty();
}

// True for "type/subtype" made of token characters (RFC 2045 §5.1).
bool IsValidType(std::string_view type) {
    constexpr std::string_view SPECIALS = "()<>@,;:\\\"/[]?=";
    const std::size_t slash = type.find('/');
    if (slash == 0 || slash == NONE || slash + 1 == type.size()) {
        return false;
    }
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        if (i != slash && (c <= ' ' || c >= 127 || SPECIALS.find(c) != NONE)) {
            return false;
        }
    }
    return true;
}

// The type a part is read as: its own, or fallback when it names none or one that is not
// well-formed (RFC 2045 §5.2).
std::string_view EffectiveType(std::string_view type, std::string_view fallback) {
    return IsValidType(type) ? type : fallback;
}

}  // namespace

struct CMimeParser::SPartFields {
    explicit SPartFields(const CParsedHeader& header)
        : contentType(header.GetRaw("Content-Type")),
          disposition(header.GetRaw("Content-Disposition")),
          encoding(FieldToken(header.GetRaw("Content-Transfer-Encoding"))),
          charset(header.GetContentCharset()) {}

    std::string contentType;  // unfolded
    std::string disposition;  // unfolded
    std::string encoding;     // the token of Content-Transfer-Encoding
    std::string charset;      // of the first Content-Type that names one
};

// A part whose header block is never closed is all header, with empty content (a file of 0
// bytes is written so); a part that does not begin with a header field has none, so all of it
// is content (RFC 2046 §5.1.1: "a body part that starts with a blank line ... has no header
// fields"); a header that a line which is no field ends, without the blank line, gives that line
// and the rest as content. Only a whole message may begin with an mbox envelope line.
void CMimeParser::ParseBody(std::string_view text, std::unique_ptr<CParsedAttachment>& list) {
    ParseBody(CParsedHeader(text, m_depth == 0), list);
}

void CMimeParser::ParseBody(const CParsedHeader& header, std::unique_ptr<CParsedAttachment>& list) {
    m_header = header.GetBlock();
    const std::string_view body = header.GetBody();
    const SPartFields fields(header);
    if (m_root->m_charset.empty()) {
        m_root->m_charset = fields.charset;
    }
    const std::string_view type = FieldToken(fields.contentType);
    const std::string boundary = ExtractParameter(fields.contentType, "boundary");
    if (boundary.empty()) {
        ParseSinglePart(body, type, fields, list);
        return;
    }
    m_boundary = "--" + boundary;
    // The parts of a digest are messages unless they say otherwise (RFC 2046 §5.1.5); those of
    // an alternative are one content in several forms (§5.1.4).
    m_defaultType = EqualsIgnoringCase(type, "multipart/digest") ? "message/rfc822" : "text/plain";
    m_alternative = EqualsIgnoringCase(type, "multipart/alternative");
    WalkParts(body, list);
}

// A single part that is text gives the text (text/html the HTML text); one that is not, or
// that its sender meant as a file, is the message's one attachment, with its exact bytes. A
// part without Content-Type is text/plain (RFC 2045 §5.2), as is a multipart type without the
// boundary that would make it one.
void CMimeParser::ParseSinglePart(std::string_view body, std::string_view type,
                                  const SPartFields& fields,
                                  std::unique_ptr<CParsedAttachment>& list) {
    type = EffectiveType(type, "text/plain");
    if (StartsWithIgnoringCase(type, "multipart/")) {
        type = "text/plain";
    }
    if (IsFilePart(type, fields.disposition, fields.contentType)) {
        AddAttachment(type, fields, body, list);
        return;
    }
    const bool html = EqualsIgnoringCase(type, "text/html");
    std::string& found = html ? m_root->m_html : m_root->m_text;
    if (found.empty()) {
        found = DecodeContent(body, fields.encoding, *m_codec);
        (html ? m_root->m_htmlCharset : m_root->m_textCharset) = fields.charset;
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
        ParsePart(part, list);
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
    const CParsedHeader header(part, false);
    const std::string_view body = header.GetBody();
    if (header.GetBlock().empty() && body.empty()) {
        return;  // an empty part holds nothing to lose
    }
    const SPartFields fields(header);
    const std::string_view type = EffectiveType(FieldToken(fields.contentType), m_defaultType);
    if (m_root->m_charset.empty()) {
        m_root->m_charset = fields.charset;
    }
    if (StartsWithIgnoringCase(type, "multipart/")) {
        ParseNested(header, list);
        return;
    }
    if (!IsFilePart(type, fields.disposition, fields.contentType) && TakeText(type, fields, body)) {
        return;
    }
    AddAttachment(type, fields, body, list);
}

// The first text/plain and the first text/html part with content, in document order and
// across levels, give the texts. A later one is another form of the same content inside an
// alternative, and dropped; elsewhere it is a content of its own, an attachment (false). Other
// text types (an invitation's text/calendar, say) are attachments wherever they stand.
bool CMimeParser::TakeText(std::string_view type, const SPartFields& fields,
                           std::string_view body) {
    const bool html = EqualsIgnoringCase(type, "text/html");
    if (!html && !EqualsIgnoringCase(type, "text/plain")) {
        return false;
    }
    std::string decoded = DecodeContent(body, fields.encoding, *m_codec);
    std::string& found = html ? m_root->m_html : m_root->m_text;
    if (decoded.empty()) {
        return true;
    }
    if (!found.empty()) {
        return m_alternative;
    }
    found = std::move(decoded);
    (html ? m_root->m_htmlCharset : m_root->m_textCharset) = fields.charset;
    return true;
}

// The part's header, read once by ParsePart, is the nested text's header.
void CMimeParser::ParseNested(const CParsedHeader& header,
                              std::unique_ptr<CParsedAttachment>& list) {
    if (m_depth >= MAX_NESTING) {
        return;
    }
    CMimeParser nested(m_depth + 1, *m_root);
    nested.ParseBody(header, list);
}

void CMimeParser::AddAttachment(std::string_view type, const SPartFields& fields,
                                std::string_view body, std::unique_ptr<CParsedAttachment>& list) {
    auto record = std::make_unique<CParsedAttachment>();
    record->m_contentType = type;
    record->m_charset = fields.charset;
    record->m_fileName = FileName(fields.disposition, fields.contentType);
    record->m_name =
        AttachmentFileName(fields.disposition, fields.contentType, &record->m_nameCharset);
    // A name of raw 8-bit bytes names no charset: UTF-8 is taken to be UTF-8 (RFC 6532), other
    // bytes to be in the part's charset, if it names one.
    if (record->m_nameCharset.empty() &&
        record->m_name.find_first_of(EIGHT_BIT) != std::string::npos) {
        record->m_nameCharset = IsUtf8(record->m_name) ? "utf-8" : record->m_charset;
    }
    if (record->m_name.empty()) {
        record->m_name = "Att" + std::to_string(m_nameCounter++) + ContentTypeToExtension(type);
    }
    const std::string_view encoding = fields.encoding;
    if (EqualsIgnoringCase(encoding, "base64")) {
        if (body.size() > 0xFFFFFFFFu) {
            throw std::length_error("attachment beyond 32-bit size");
        }
        // Decoded once, into the record that keeps the bytes.
        record->m_data.reset(new BYTE[Base64DecodeRoom(body.size())]);
        corvelin::AdviseLargeBuffer(record->m_data.get(), Base64DecodeRoom(body.size()));
        record->m_dataSize = static_cast<DWORD>(DecodeBase64Into(body, record->m_data.get()));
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
