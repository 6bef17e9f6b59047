/*
 * Constructors fill a VARIANT that the destructor clears; the converting readers work on a
 * temporary CVariant, so the held value keeps its type.
 */
#include "tools/corvelin/Variant.h"

namespace corvelin::cli {

CVariant::CVariant(std::string_view text) : CVariant() {
    m_value.vt = VT_BSTR;
    m_value.bstrVal = corvelin::ToBstr(text);
}

CVariant::CVariant(LONG number) : CVariant() {
    m_value.vt = VT_I4;
    m_value.lVal = number;
}

CVariant::CVariant(IDispatch* object) : CVariant() {
    m_value.vt = VT_DISPATCH;
    m_value.pdispVal = object;
    // Balances the Release that VariantClear makes; object must not be null.
    object->AddRef();
}

CVariant::CVariant(CVariant&& other) noexcept : m_value(other.m_value) {
    // Both copies hold the same pointer until the source is emptied, which prevents a double free.
    VariantInit(&other.m_value);
}

std::string CVariant::Text() const {
    CVariant text;
    if (FAILED(VariantChangeType(text.Get(), &m_value, 0, VT_BSTR))) {
        return std::string();
    }
    return corvelin::BstrToNarrow(text.m_value.bstrVal);
}

// A result of 0 may also mean failure, as for text beyond the LONG range.
LONG CVariant::Number() const {
    CVariant number;
    return SUCCEEDED(VariantChangeType(number.Get(), &m_value, 0, VT_I4)) ? number.m_value.lVal : 0;
}

DATE CVariant::Date() const {
    CVariant date;
    return SUCCEEDED(VariantChangeType(date.Get(), &m_value, 0, VT_DATE)) ? date.m_value.date : 0.0;
}

IDispatch* CVariant::Object() const {
    return m_value.vt == VT_DISPATCH ? m_value.pdispVal : nullptr;
}

}  // namespace corvelin::cli
