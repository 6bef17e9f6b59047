/*
 * Wraps values for automation calls and reads results back. Each constructor starts from an empty
 * VARIANT and then sets the type tag with its matching member, which tells VariantClear what to
 * release. The readers leave the held value unchanged.
 */
#include "tools/corvelin/OwnedVariant.h"

#include "platform/Utf8.h"

namespace corvelin::cli {

COwnedVariant::COwnedVariant(std::string_view text) : COwnedVariant() {
    m_value.vt = VT_BSTR;
    m_value.bstrVal = corvelin::ToBstr(text);
}

COwnedVariant::COwnedVariant(LONG number) : COwnedVariant() {
    m_value.vt = VT_I4;
    m_value.lVal = number;
}

// The object must not be null. The AddRef balances the Release that VariantClear makes in the
// destructor.
COwnedVariant::COwnedVariant(IDispatch* object) : COwnedVariant() {
    m_value.vt = VT_DISPATCH;
    m_value.pdispVal = object;
    object->AddRef();
}

COwnedVariant COwnedVariant::FromUtf8(std::string_view utf8) {
    std::u16string wide;
    bool invalid = false;
    utf8::Decode(utf8, wide, invalid);
    COwnedVariant value;
    value.m_value.vt = VT_BSTR;
    value.m_value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return value;
}

// The copy is shallow, so the source must be emptied: otherwise both destructors would free the
// same string or object.
COwnedVariant::COwnedVariant(COwnedVariant&& other) noexcept : m_value(other.m_value) {
    VariantInit(&other.m_value);
}

// Converts into a second variant, which frees the temporary string: a VT_I4 of 42 gives "42".
std::string COwnedVariant::Text() const {
    COwnedVariant text;
    if (FAILED(VariantChangeType(text.Get(), &m_value, 0, VT_BSTR))) {
        return std::string();
    }
    return corvelin::BstrToNarrow(text.m_value.bstrVal);
}

// Converts no other type: a VT_I4 of 42 gives an empty string here.
std::string COwnedVariant::Utf8Text() const {
    std::string utf8;
    if (m_value.vt == VT_BSTR && m_value.bstrVal != nullptr) {
        bool replaced = false;
        utf8::Encode(std::u16string_view(m_value.bstrVal, SysStringLen(m_value.bstrVal)), utf8,
                     replaced);
    }
    return utf8;
}

LONG COwnedVariant::Number() const {
    COwnedVariant number;
    return SUCCEEDED(VariantChangeType(number.Get(), &m_value, 0, VT_I4)) ? number.m_value.lVal : 0;
}

DATE COwnedVariant::Date() const {
    COwnedVariant date;
    return SUCCEEDED(VariantChangeType(date.Get(), &m_value, 0, VT_DATE)) ? date.m_value.date : 0.0;
}

IDispatch* COwnedVariant::Object() const {
    return m_value.vt == VT_DISPATCH ? m_value.pdispVal : nullptr;
}

}  // namespace corvelin::cli
