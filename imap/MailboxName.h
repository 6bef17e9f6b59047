// Mailbox names on the wire: modified UTF-7 (RFC 3501 §5.1.3). Printable ASCII stands as it
// is except "&", written "&-"; every other run of characters is its UTF-16 form in base64 with
// "," for "/" and no padding, between "&" and "-".
#pragma once

#include <string>
#include <string_view>

namespace corvelin::imap {

// The wire form of a UTF-8 name; ill-formed UTF-8 is taken as U+FFFD.
std::string EncodeMailboxName(std::string_view utf8);

// The UTF-8 form of a wire name. False, with utf8 holding the wire name unchanged, when it is
// not well-formed modified UTF-7: a shift that is not closed, base64 outside the alphabet, bits
// left over that are not zero, an encoded run of printable ASCII, an empty shift other than
// "&-", or UTF-16 with an unpaired surrogate.
bool DecodeMailboxName(std::string_view wire, std::string& utf8);

}  // namespace corvelin::imap
