// The parameters that carry an attachment's name in its part header, written so that readers of
// every age find the name whole: RFC 2045 §5.1 quoting for a 7-bit name, RFC 2231 for one with
// 8-bit bytes (with continuations where one line would not hold it) and, for readers that know
// only the Content-Type name, RFC 2047 encoded words inside its quotes, as mail programs do.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// The Content-Type parameter: "name=" and the name, in double quotes (with "\" before every
// quote and backslash) when it is empty or holds a character that a token may not hold; a name
// with a byte of 128 or above as Q encoded words in charset inside the quotes, separated by
// spaces, each short enough to share a folded line with what stands around it.
std::string ContentTypeNameParameter(std::string_view name, std::string_view charset);

// The Content-Disposition parameters: "filename=" and the name, always quoted as above; a name
// with a byte of 128 or above as "filename*=" charset "''" and the name percent-encoded (RFC
// 2231 §4), or, when that would not fit on a line of 78 characters of its own, as sections
// "filename*0*=", "filename*1*=", ... joined by "; ", each sized to fill one such line (§3) and
// holding whole characters of the charset.
std::string DispositionFileNameParameters(std::string_view name, std::string_view charset);

}  // namespace corvelin
