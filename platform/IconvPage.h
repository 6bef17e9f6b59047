// Code pages other than 1252 and 65001, converted through the C library's iconv.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin::iconvpage {

// The iconv name of a Windows code page number (28591 "ISO-8859-1", 932 "CP932", 50220
// "ISO-2022-JP", ...), or null when the page is not one we serve.
const char* CharsetOfCodePage(UINT codePage);

// True when the page has a name and the C library can convert it in both directions.
bool IsAvailable(UINT codePage);

// Appends the UTF-16 form of bytes to out. A byte sequence the page does not define, or one cut
// off at the end, becomes U+FFFD and sets invalid. False (out unchanged) when the page is not
// available.
bool Decode(UINT codePage, std::string_view bytes, std::u16string& out, bool& invalid);

// Appends the page's form of text to out, including the return to the initial shift state for
// stateful pages. A character the page cannot write, and an unpaired surrogate, becomes
// defaultChar and sets usedDefault. False (out unchanged) when the page is not available.
bool Encode(UINT codePage, std::u16string_view text, std::string& out, char defaultChar,
            bool& usedDefault);

}  // namespace corvelin::iconvpage
