// Text of the IMAP object that travels in UTF-8 whatever the thread's code page: mailbox names
// (written in modified UTF-7 on the wire), search criteria under CHARSET UTF-8, credentials.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corvelin::imap {

// The UTF-8 form of an automation string (null: ""); an unpaired surrogate becomes U+FFFD.
std::string Utf8FromBstr(BSTR text);
// A new automation string from UTF-8 (ill-formed bytes become U+FFFD); E_POINTER for a null
// out pointer, E_OUTOFMEMORY when none can be made.
HRESULT ReturnUtf8(BSTR* out, std::string_view utf8);

}  // namespace corvelin::imap
