// Header blocks of received messages and the fields in them (RFC 5322 §2.2), for a reader that
// wants one field or one block; CParsedHeader (ParsedHeader.h) reads a block once for many. Line
// ends may be CR LF or bare LF (LineEnds.h). Texts are counted: zero bytes are ordinary bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvelin {

// Where the header block of a message or part text ends (RFC 5322 §2.1, §3.6): at its first
// blank line, or before its first line that is neither a field line (a name of printable
// characters other than ":", then ":"; the obsolete form with spaces or TABs before the colon,
// RFC 5322 §4.5.8, too) nor a continuation line (one that begins with a space or TAB), which
// then begins the body: text that a sender wrote straight after the header, or a delimiter line.
// With message (the text of a whole message), a first line that begins with "From " (the
// envelope line of an mbox file) belongs to the header block, and so does a last line that the
// end of the text cuts short inside a field name (a header cut off on its way); without it, a
// first line that begins with a space or TAB continues nothing and begins the body. headerEnd is
// where the header block ends, without the line end of its last line; bodyStart is where the body
// begins, after the blank line if there is one. A text that is all header gives both the end of
// the text; one that begins with a line end, or with a line that cannot stand in a header, has
// an empty header block.
void FindHeaderEnd(std::string_view text, bool message, std::size_t& headerEnd,
                   std::size_t& bodyStart);

// The header block of a message text (FindHeaderEnd of a whole message). A view into text.
std::string_view GetHeaderPart(std::string_view text);

// The field value unfolded and trimmed: every line end removed (the space or TAB that began a
// continuation line stays), every TAB made a space, and space, TAB, CR, LF, VT and FF removed
// from both ends. Encoded words are left as they are.
std::string UnfoldFieldValue(std::string_view value);

// The unfolded value (UnfoldFieldValue) of the field called name in the header block of text;
// occurrence 0 is the first such field, 1 the second, and so on. Empty when there is no such
// field (or a negative occurrence).
std::string GetRawHeaderField(std::string_view text, std::string_view name, int occurrence = 0);

// GetRawHeaderField with the encoded words of the value decoded (DecodeEncodedWords), bytes
// unconverted: the reading of a header value that the properties of a received message get.
std::string GetHeaderField(std::string_view text, std::string_view name, int occurrence = 0);

// GetHeaderField with each encoded word converted from its charset to UTF-8
// (DecodeEncodedWords with toUtf8), and 8-bit text outside them that is no UTF-8 converted from
// rawCharset: the value as a caller whose code page is UTF-8 reads it.
std::string GetHeaderFieldAsUtf8(std::string_view text, std::string_view name,
                                 std::string_view rawCharset = {});

// True when the header block of text has a field called name, even with an empty value.
bool HasHeaderField(std::string_view text, std::string_view name);

}  // namespace corvelin
