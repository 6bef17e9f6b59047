// Quoted-printable encoding of outgoing text bodies (RFC 2045 §6.7, with the simplifications
// described below that receivers accept).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvelin {

// The upper-case hexadecimal digit of value (0-15): "0"-"9", then "A"-"F". Values above 15 use
// their low four bits.
char HexDigit(unsigned value);

// Encodes all of text as quoted-printable (a zero byte is an ordinary byte: "=00").
// Bytes 33-60, 62-126, TAB, LF, CR and space are copied; every other byte becomes "=XX". CR and
// LF stay as they are, so the text's own line ends are the hard line breaks and white space
// before them stays literal. Longer lines get soft breaks ("=" CRLF): a cut goes preferably
// after white space or after a complete escape, so no soft-broken line holds more than 78
// characters before its "="; a hard line, or the last line, of exactly 78 characters is not cut.
// A cut never splits an escape. An empty text gives an empty result. Linear in the input size;
// the result is written once, into a string sized beforehand, with no intermediate copy.
std::string EncodeQuotedPrintable(std::string_view text);

// Appends EncodeQuotedPrintable(text) to out, for writers that render into one buffer.
void AppendQuotedPrintable(std::string& out, std::string_view text);

// Writes EncodeQuotedPrintable(text) at the start of buffer and returns its length, for writers
// that encode piece after piece: buffer is lengthened when it is too short but never shortened,
// so the room it kept from the last piece needs no clearing (what follows the result is scratch).
std::size_t EncodeQuotedPrintableOver(std::string& buffer, std::string_view text);

// Text is encoded in pieces of about this many bytes by the writers that stream it.
constexpr std::size_t QP_PIECE = 64 * 1024;

// Where the piece of text that starts at from ends: about QP_PIECE bytes on, just after a CR or
// LF (or at the end of the text). The encoding starts afresh after every CR and LF, so pieces cut
// there encode to exactly the encoding of the whole text.
std::size_t QuotedPrintablePieceEnd(std::string_view text, std::size_t from);

// The length of EncodeQuotedPrintable(text), for writers that size their output before writing
// it: the text is encoded piece by piece into one scratch buffer of a piece's size, which stays
// in cache and is dropped, so the count costs no memory beside the text.
std::uint64_t QuotedPrintableSize(std::string_view text);

}  // namespace corvelin
