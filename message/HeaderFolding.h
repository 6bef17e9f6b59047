// Header fields within the line limits of RFC 5322 §2.1.1: a line that the header writer makes
// longer than 78 characters is folded (§2.2.3) where the field's syntax allows, and no line
// passes 998 characters where folding can prevent it. A field of 78 characters or fewer is
// written as it always was.
//
// Folding inserts a CRLF before white space that is already there, so that unfolding (removing
// each CRLF that is followed by white space) gives the value back byte for byte. In an address
// list a fold may also follow a separating "," or ";" that white space does not follow: a space
// is inserted after the CRLF there, which an address list reads as nothing (RFC 5322 §3.4). A
// value that must be encoded, or unstructured text with a run too long for any line, is written
// as a sequence of encoded words (RFC 2047 §2) of at most 75 characters each, one after another
// on folded lines; adjacent encoded words are read as one text, the white space between them not
// counting (RFC 2047 §6.2).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/HeaderWord.h"
#include "message/MailAddress.h"

namespace corvelin {

// The longest line a header may carry, CRLF not counted (RFC 5322 §2.1.1).
constexpr std::size_t MAX_HEADER_LINE = 998;
// The length a folded line keeps to where its content allows (RFC 5322 §2.1.1).
constexpr std::size_t FOLDED_HEADER_LINE = 78;

// Where a field's value may be folded.
enum class FieldSyntax {
    // Unstructured text (RFC 5322 §3.2.5: Subject, X-Mailer): at white space.
    Unstructured,
    // Addresses (RFC 5322 §3.4: From, To, Cc, Reply-To): at white space, or after a "," or ";"
    // that stands outside quoted strings, comments and angle brackets.
    AddressList,
    // A field this writer does not know: only at the white space it has.
    Unknown,
};

// Appends "name: value" and CRLF, where every line break in value (CRLF, lone CR or lone LF)
// continues the field on a folded line (FoldLineBreaks). A line longer than FOLDED_HEADER_LINE
// is folded by syntax; a line with no place to fold stays as it is.
void AppendHeaderField(std::string& header, std::string_view name, std::string_view value,
                       FieldSyntax syntax);

// As AppendHeaderField, but a value holding a byte of 128 or above is written as Q encoded words
// in charset (EncodeHeaderWords, WordContext::Text): one word when the field then fits on one
// line of FOLDED_HEADER_LINE characters, else as many as it takes, each on a folded line of its
// own where two do not fit on one. Unstructured 7-bit text becomes encoded words only when
// folding at its white space leaves a line longer than MAX_HEADER_LINE.
void AppendEncodedHeaderField(std::string& header, std::string_view name, std::string_view value,
                              FieldSyntax syntax, std::string_view charset);

// Appends "name: " and the addresses, each in its Format() form, separated by "," without a
// space, folded as an address list. A display name holding a byte of 128 or above is written,
// without the double quotes it may carry, as Q encoded words of its own in charset
// (WordContext::Phrase), followed by the address in angle brackets, which is never encoded.
void AppendAddressField(std::string& header, std::string_view name,
                        const std::vector<CMailAddress>& addresses, std::string_view charset);

// Appends lines written as given (a custom header line, possibly holding line breaks of its own)
// and CRLF. The bytes stay as they are except that a line (the text between line breaks) longer
// than MAX_HEADER_LINE is folded: as an address list when the field it begins is one of the
// address fields of RFC 5322 §3.6 or Disposition-Notification-To (RFC 8098 §2.1), else only at
// its white space. A line that begins with white space continues the field before it.
void AppendHeaderLines(std::string& header, std::string_view lines);

}  // namespace corvelin
