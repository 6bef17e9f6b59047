// Automation strings (BSTR): UTF-16 text with its byte length stored in the 32 bits before the
// first character, always followed by a zero character. A BSTR is the pointer to the first
// character, so it can be read as a zero-terminated wide string, yet it may hold embedded zeros.
// A null BSTR counts as the empty string everywhere. Every BSTR comes from these functions and
// goes back through SysFreeString.
#pragma once

#include "platform/Types.h"

extern "C" {
// A copy of the zero-terminated text; null for a null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);

// A string of length characters copied from text; with a null text the characters are zero.
// Null when memory runs out or the length does not fit the 32-bit byte prefix.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);

// A string of length bytes (an odd count is allowed) copied from bytes, or zero bytes when
// bytes is null; SysStringByteLen gives length back. Null when memory runs out.
BSTR SysAllocStringByteLen(const char* bytes, UINT length);

// Frees a string from the functions above; null is ignored.
void SysFreeString(BSTR text);

// Length in characters (byte length / 2) and in bytes; 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Replaces *target with a copy of the zero-terminated text (null text: a null string) and frees
// the old one. FALSE, leaving *target as it was, when target is null or memory runs out.
// text may point into *target.
INT SysReAllocString(BSTR* target, const OLECHAR* text);

// As SysReAllocString with an explicit length, as SysAllocStringLen.
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
}

namespace corvelin {

// A string of length characters for the caller to write (only the terminator is set), so that a
// conversion can write its result straight into the string it returns. Null when memory runs
// out or the length does not fit the 32-bit byte prefix.
BSTR AllocBstrToFill(UINT length);

// Shortens text (a string of the caller's, not yet handed out) to its first length characters,
// no more than it holds, and gives the memory after them back. Returns the string, which may
// have moved; should the memory not be returned, the string stays where it was, shortened.
BSTR ShrinkBstr(BSTR text, UINT length);

}  // namespace corvelin
