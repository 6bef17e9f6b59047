/*
 * Converts between automation strings and UTF-8 for the IMAP members, without telling the caller
 * whether anything had to be replaced.
 */
#include "objects/imap/Utf8Text.h"

#include "platform/Bstr.h"
#include "platform/Utf8.h"

namespace corvelin::imap {

std::string Utf8FromBstr(BSTR text) {
    std::string utf8;
    if (text != nullptr) {
        bool replaced = false;
        // The stored length is used, so zero characters inside the string are kept.
        utf8::Encode(std::u16string_view(text, SysStringLen(text)), utf8, replaced);
    }
    return utf8;
}

HRESULT ReturnUtf8(BSTR* out, std::string_view text) {
    if (out == nullptr) {
        return E_POINTER;
    }
    std::u16string wide;
    bool invalid = false;
    utf8::Decode(text, wide, invalid);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace corvelin::imap
