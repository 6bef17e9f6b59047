// The canonical forms that a DKIM signature hashes (RFC 6376 §3.4): of one header field, and of
// a body given in pieces.
//
// Lines end in CR LF; a lone CR or LF is an ordinary byte of its line, as it is to a verifier.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "message/DkimSettings.h"

namespace corvelin {

// One header field, from the first byte of its name to the CR LF that ends its last line
// (without that CR LF when the field has none). Simple (§3.4.1): the bytes as they are, with
// the CR LF. Relaxed (§3.4.2): the name in lower case, the value unfolded, each run of white
// space one space, white space at the start and the end of the value and around the colon
// removed, then CR LF.
std::string CanonicalHeaderField(std::string_view field, DkimCanonicalization canonicalization);

// The body's canonical form, written to out as pieces arrive, so that a body of any length is
// hashed without a canonical copy of it. Every split of a body into pieces gives the same
// text. Simple (§3.4.3): the bytes as they are, the empty lines at the end left out, and one
// CR LF to end the last line (so an empty body is CR LF). Relaxed (§3.4.4): also white space at
// the end of each line left out and each other run of white space one space; an empty body
// stays empty. A last line without its CR LF is taken as if it had one, white space at its end
// left out, since a mail transfer ends it so (RFC 5321 §4.1.1.4).
class CDkimBodyCanonicalizer {
public:
    explicit CDkimBodyCanonicalizer(DkimCanonicalization canonicalization)
        : m_relaxed(canonicalization == DkimCanonicalization::Relaxed) {}

    // Appends to out the canonical text that piece settles; some may wait for the next piece.
    void Append(std::string_view piece, std::string& out);
    // Appends what was waiting and the body's end. The canonicalizer is then used up.
    void Finish(std::string& out);

private:
    void Content(char c, std::string& out);

    bool m_relaxed;
    // Line ends not yet written: they are left out if only empty lines follow.
    std::size_t m_pendingLineEnds = 0;
    // A CR that may begin a line end.
    bool m_pendingCr = false;
    // Relaxed: white space in the current line not yet written (one space, if content follows).
    bool m_pendingSpace = false;
    bool m_wroteAny = false;
};

}  // namespace corvelin
