// The structured fields of MIME part headers: a value such as "text/plain" followed by
// "; name=value" parameters (RFC 2045 §5.1, RFC 2183 §2).
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

// The value of an unfolded field before its parameters: the text up to the first ";", with
// white space removed from both ends ("text/html", "base64", "attachment").
std::string_view FieldToken(std::string_view field);

// The value of the parameter called name in an unfolded field value, or "" when it has none.
// Parameter names compare without regard to case; white space may stand around the "=". An
// unquoted value ends at ";" or white space; a quoted one runs to its closing quote, ";" and
// white space included, where \" stands for a quote and \\ for a backslash (RFC 5322 §3.2.4)
// and any other backslash is kept; the quotes are removed. A quoted value that never closes
// runs to the end of the field. The first parameter of that name counts. Names are matched
// whole, so "name" is not found inside "filename".
std::string ExtractParameter(std::string_view field, std::string_view name);

// The charset parameter of the first Content-Type field of header that has one, quotes removed;
// "" when none has.
std::string GetContentCharset(std::string_view header);

}  // namespace corvelin
