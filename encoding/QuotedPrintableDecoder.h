// Quoted-printable decoding of received bodies and parts (RFC 2045 §6.7), and the Q form used
// inside encoded words (RFC 2047 §4.2).
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// Appends the bytes that the quoted-printable text encodes to out:
// - "=" followed by two hexadecimal digits (either case) becomes the byte they give;
// - "=" followed by a line end (CR LF, or a lone LF) is a soft line break and is dropped;
// - any other "=" stays as it is, and so does everything after it (RFC 2045 §6.7, note 2: an
//   invalid escape is kept rather than guessed at); a trailing "=" with fewer than two
//   characters after it is also kept;
// - every other byte, zero bytes, white space at line ends and bare line breaks included, is
//   copied.
// With underscoreIsSpace (the Q encoding), every "_" of the text becomes a space; an escaped
// "=5F" still gives "_". Never reads past text; the result is never longer than text.
void AppendQuotedPrintableDecoded(std::string_view text, std::string& out,
                                  bool underscoreIsSpace = false);

// Replaces text by its decoding (AppendQuotedPrintableDecoded), in place.
void DecodeQuotedPrintable(std::string& text);

}  // namespace corvelin
