// Header blocks of received messages and the fields in them (RFC 5322 §2.2). Line ends may be
// CR LF or bare LF (LineEnds.h). Texts are counted: zero bytes are ordinary bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvelin {

// The header block of a message or part text: the text before its first blank line, without the
// line end of the last header line; the whole text when it has no blank line; empty when the
// text begins with a line end. A view into text.
std::string_view GetHeaderPart(std::string_view text);

// Finds the next field called name (compared without regard to case; the colon must follow the
// name directly) among the lines of the header block that begin at or after pos, which must be
// the start of a line. A field is its first line and every following line that begins with a
// space or a TAB. On success, value is the field's text after the colon up to the line end that
// ends the field (folding line ends inside), and pos is where the search for the next one goes
// on. False, pos and value unchanged, when no further field has that name.
bool NextHeaderField(std::string_view block, std::string_view name, std::size_t& pos,
                     std::string_view& value);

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
