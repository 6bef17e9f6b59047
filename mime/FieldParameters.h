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

// The value of the parameter called name as RFC 2231 readers read it: an extended "name*" value
// (charset "'" language "'" percent-encoded bytes), else the sections "name*0", "name*1", ...
// (each "*" one percent-encoded, the charset given by the first) joined in order up to the first
// missing number, else ExtractParameter's value with any RFC 2047 encoded words in it decoded
// (senders put them inside the quotes for older readers). The result is the bytes of the
// value's charset, unconverted; "" when the field has no such parameter. charset, when given,
// receives the charset named by the extended value or the first encoded word ("" for none).
std::string DecodeParameter(std::string_view field, std::string_view name,
                            std::string* charset = nullptr);

// The name an attachment's sender gave it: DecodeParameter of "filename" in the unfolded
// Content-Disposition value, else of "filename" and then "name" in the Content-Type value
// (RFC 2183 §2.3: a file name is taken before the older name). Only its last path component
// counts (after the last "/"), without zero bytes: a sender's folders are no business of the
// receiver's. "" when neither field names it. charset, when given, receives the name's charset
// as DecodeParameter gives it, for a reader that converts the name.
std::string AttachmentFileName(std::string_view disposition, std::string_view contentType,
                               std::string* charset = nullptr);

// The charset parameter of the first Content-Type field of header that has one, quotes removed;
// "" when none has.
std::string GetContentCharset(std::string_view header);

}  // namespace corvelin
