// The MIME body parser: splits a received message into its plain text, its HTML text and its
// attachments (RFC 2045, RFC 2046 §5.1).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "encoding/Base64Codec.h"
#include "mime/ParsedAttachment.h"
#include "mime/ParsedHeader.h"

namespace corvelin {

// One parser reads one message or multipart part; a multipart part inside it is read by a
// parser of its own, one level deeper. Everything works on views of the one text given to
// ParseBody, which must outlive the parser: no level copies the text, only decoded results are
// new. Line ends may be CR LF or bare LF (LineEnds.h). Hostile input stays bounded: at most
// MAX_PARTS parts per level and MAX_NESTING levels below the text are read, so the work is at
// most linear in the text size times MAX_NESTING, and the stack depth is bounded.
//
// A multipart body is walked from its first delimiter line ("--" and the boundary, at the start
// of a line, followed by nothing but spaces or TABs) to its closing delimiter ("--" boundary
// "--"); preamble and epilogue are not read, and the line end before each delimiter line belongs
// to the delimiter (RFC 2046 §5.1.1). Each part is read as RFC 2046 and RFC 2183 say, so that
// none is lost:
// - a part without Content-Type is text/plain, in a multipart/digest message/rfc822 (§5.1.5);
//   one that does not begin with a header field has no header; a header block ends at the blank
//   line or before the first line that is no header field (FindHeaderEnd), so a part or a
//   message whose sender left the blank line out keeps its content; one whose header block runs
//   to its end has empty content;
// - a multipart part is read by a nested parser;
// - the first text/plain and the first text/html part with content, in document order and
//   nested levels included, give the plain and the HTML text, decoded from quoted-printable or
//   base64 as its Content-Transfer-Encoding says, unless a file name or the disposition
//   "attachment" makes it a file; a later one is dropped inside a multipart/alternative (it is
//   another form of the same content) and an attachment elsewhere;
// - every other part becomes a CParsedAttachment record with its decoded bytes.
class CMimeParser {
public:
    // Multipart parts nested deeper than this below the text given to ParseBody are ignored.
    static constexpr int MAX_NESTING = 100;
    // Parts of one multipart level that are read, empty ones included.
    static constexpr int MAX_PARTS = 100;

    CMimeParser() : m_root(this), m_codec(&m_ownCodec) {}
    CMimeParser(const CMimeParser&) = delete;
    CMimeParser& operator=(const CMimeParser&) = delete;

    // Reads a message or part text (header block, blank line, body) and adds a record for every
    // attachment found to the head of list. A header whose Content-Type has no boundary
    // parameter makes the text single-part: a text type (or none) gives its body, decoded, as
    // the plain text, or the HTML text for text/html; any other type, or a file name or the
    // disposition "attachment", makes the body the one attachment, with its exact bytes. Only
    // "quoted-printable" and "base64" are decoded; "7bit", "8bit", "binary" and any other value
    // leave the bytes as they are (RFC 2045 §6.2).
    void ParseBody(std::string_view text, std::unique_ptr<CParsedAttachment>& list);
    // ParseBody of the text whose header block header holds (read as a whole message's), for a
    // caller that reads the same header's fields itself: the block is walked once for both.
    void ParseBody(const CParsedHeader& header, std::unique_ptr<CParsedAttachment>& list);

    // Classifies and decodes one part of a multipart body (its own header block, blank line,
    // content), as the class comment says.
    void ParsePart(std::string_view part, std::unique_ptr<CParsedAttachment>& list);

    // Finds, at or after start, the delimiter line made of delimiter ("--" and the boundary) that
    // opens a part. On success part is the text from after that line's line end to the line end
    // before the next delimiter line (or to the end of text), and end is where that next
    // delimiter line begins (or the end of text). False when no delimiter line opens a part
    // there: none follows, or the closing delimiter comes first.
    static bool ExtractPart(std::string_view text, std::string_view delimiter, std::size_t start,
                            std::string_view& part, std::size_t& end);

    // ExtractParameter of FieldParameters.h: a parameter of an unfolded field value.
    static std::string ExtractParameter(std::string_view field, std::string_view name);

    // Results of ParseBody.
    const std::string& GetText() const { return m_text; }
    const std::string& GetHTML() const { return m_html; }
    // The same texts moved out, leaving them empty: for a caller that is done with the parser.
    std::string TakeText() { return std::move(m_text); }
    std::string TakeHTML() { return std::move(m_html); }
    // The charset parameter of the first Content-Type field, in document order, that has one:
    // the text's own header first, then the part headers (nested ones included); quotes removed.
    const std::string& GetCharset() const { return m_charset; }
    // The charset parameters of the parts that gave the plain and the HTML text ("" for none).
    const std::string& GetTextCharset() const { return m_textCharset; }
    const std::string& GetHTMLCharset() const { return m_htmlCharset; }
    // The header block of the text given to ParseBody (a view into it).
    std::string_view GetHeader() const { return m_header; }
    // "--" and the boundary for a multipart text; empty for a single-part one.
    const std::string& GetBoundary() const { return m_boundary; }

private:
    CMimeParser(int depth, CMimeParser& root)
        : m_depth(depth), m_root(&root), m_codec(root.m_codec) {}

    // The fields of one header block that the parser reads, each looked up once.
    struct SPartFields;

    void ParseSinglePart(std::string_view body, std::string_view type, const SPartFields& fields,
                         std::unique_ptr<CParsedAttachment>& list);
    void WalkParts(std::string_view body, std::unique_ptr<CParsedAttachment>& list);
    bool TakeText(std::string_view type, const SPartFields& fields, std::string_view body);
    void ParseNested(const CParsedHeader& header, std::unique_ptr<CParsedAttachment>& list);
    void AddAttachment(std::string_view type, const SPartFields& fields, std::string_view body,
                       std::unique_ptr<CParsedAttachment>& list);

    // Number used for the next generated attachment name of this level.
    int m_nameCounter = 0;
    // The results, kept by the root parser for every level.
    std::string m_text;
    std::string m_html;
    std::string m_charset;
    std::string m_textCharset;
    std::string m_htmlCharset;
    std::string_view m_header;
    std::string m_boundary;
    // The type of a part of this level that names none, and whether its parts are alternatives.
    std::string_view m_defaultType = "text/plain";
    bool m_alternative = false;
    // Levels of multipart nesting above this parser's text.
    int m_depth = 0;
    // The parser of the whole text, which holds the results; itself at the top.
    CMimeParser* m_root = nullptr;
    // One coder serves every level of a parse, so its buffers are made once for the largest
    // base64 content rather than once per part; nested parsers use their root's.
    CBase64Codec m_ownCodec;
    CBase64Codec* m_codec = nullptr;
};

}  // namespace corvelin
