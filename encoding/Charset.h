// MIME charset names and the code pages that decode them.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin {

// The Windows code page of a MIME charset name, compared with each name of a fixed table as a
// whole and without regard to case ("utf-8" 65001, "iso-8859-1" 1252, "windows-1251" 1251, ...;
// see the table in Charset.cpp), then with the further names mail uses ("shift_jis" 932,
// "iso-8859-15" 28605, "us-ascii" 20127, ...). Names outside both give 20866 (KOI8-R) when they
// begin with "koi8" in any case, and 20127 (US-ASCII) otherwise, the empty name and a name wrapped
// in quotes included.
UINT CharsetToCodePage(std::string_view name);

// Sets text to the UTF-16 text that bytes (all of them, zero bytes included) stand for in the code
// page of charset (CharsetToCodePage), converted by the platform. A sequence the page does not
// define becomes U+FFFD. False, text empty, when the platform has no converter for that page.
bool CharsetDecode(std::string_view bytes, std::string_view charset, std::u16string& text);

}  // namespace corvelin
