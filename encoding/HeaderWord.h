// Header values for 7-bit mail: RFC 2047 encoded-words of the "Q" kind, and the folding that
// keeps a line break inside a value from starting a header line of its own.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// Returns text unchanged when none of its bytes is 128 or above. Otherwise the whole text becomes
// one encoded-word "=?charset?q?...?=" (RFC 2047 §4.2): space becomes "_"; bytes of 128 and above
// and "=", "?", "_" become "=XX"; every other byte (control characters included) is copied. The
// word is never split and has no length limit.
std::string EncodeHeaderWordQ(std::string_view text, std::string_view charset);

// Returns value with every line break (a CRLF pair, a lone CR or a lone LF) written as CRLF
// followed by a space, so that the value continues as a folded line (RFC 5322 §2.2.3) and can
// never introduce a header field of its own. Values without CR or LF come back unchanged.
std::string FoldLineBreaks(std::string_view value);

}  // namespace corvelin
