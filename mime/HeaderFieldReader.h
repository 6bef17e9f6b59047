// The one walk over the lines of a header block (RFC 5322 §2.2), shared by everything that reads
// header fields: the parsed header of a message or part, the lookup of one field, and the search
// for where a header ends. Line ends may be CR LF or bare LF (LineEnds.h); zero bytes are
// ordinary bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvelin {

// One field of a header block, as views into the text it was read from.
struct HeaderField {
    // The name as written, up to the colon. In the obsolete form "Name : value" (RFC 5322 §4.5.8)
    // the spaces or TABs before the colon are part of it, so that no lookup of "Name" finds it.
    std::string_view name;
    // The text after the colon up to the line end that ends the field, the line ends of its
    // continuation lines inside (UnfoldFieldValue removes them).
    std::string_view value;
};

// Reads the header block at the start of a message or part text once, line by line, and hands
// out its fields in order. Where the block ends is the rule of FindHeaderEnd (HeaderFields.h):
// at the first blank line, or before the first line that is neither a field line nor a
// continuation line; with message, a first line "From " (an mbox envelope line) is skipped and
// a last line cut short inside a field name stays in the block (as no field). A field is its
// first line and every following line that begins with a space or a TAB; a continuation line
// with no field before it belongs to none.
class CHeaderFieldReader {
public:
    CHeaderFieldReader(std::string_view text, bool message);

    // The next field of the block; false once the block has ended (and on every later call).
    bool Next(HeaderField& field);

    // Where the header block ends (without the line end of its last line, except that a text
    // that is all header ends at its end) and where the body begins (after the blank line if
    // there is one). Known once Next has returned false.
    std::size_t GetHeaderEnd() const { return m_headerEnd; }
    std::size_t GetBodyStart() const { return m_bodyStart; }

private:
    bool EndsBlock(std::size_t line);
    bool TakeOpenField(std::size_t line, HeaderField& field);

    static constexpr std::size_t NONE = std::string_view::npos;

    std::string_view m_text;
    bool m_message = true;
    // The next line to look at, and whether the block has ended.
    std::size_t m_line = 0;
    bool m_ended = false;
    std::size_t m_headerEnd = 0;
    std::size_t m_bodyStart = 0;
    // The field whose lines are being read: where its first line begins and where its colon
    // stands; NONE when there is none.
    std::size_t m_fieldStart = NONE;
    std::size_t m_colon = 0;
};

}  // namespace corvelin
