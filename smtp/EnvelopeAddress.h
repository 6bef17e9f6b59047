// The addresses of the SMTP envelope: the reverse path of MAIL FROM and the forward path of each
// RCPT TO (RFC 5321 §4.1.2), written between angle brackets exactly as given.
#pragma once

#include <string_view>

namespace corvelin {

// True when address can stand between the angle brackets of MAIL FROM:<...> or RCPT TO:<...>
// without changing the command: it holds no "<" or ">" (which would end the path early and let
// the rest be read as ESMTP parameters), no control character (bytes 0-31 and 127, the zero
// byte, TAB, CR and LF among them) and no space outside a quoted local part. A quoted local part
// is a quoted string at the very start (RFC 5321 §4.1.2 Quoted-string: a backslash takes the
// next byte as it is, so an escaped double quote does not end it); spaces inside it are part of
// the address. An empty address (the null reverse path "<>") is safe. Nothing else is checked:
// whether the address is well formed is the server's to judge.
bool IsSafeEnvelopeAddress(std::string_view address);

}  // namespace corvelin
