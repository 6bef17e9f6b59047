// A VARIANT that owns what it holds and frees it when it goes.
#pragma once

#include <string>
#include <string_view>

#include "corvelin/corvelin.h"

namespace corvelin::cli {

class CVariant {
public:
    CVariant() { VariantInit(&m_value); }
    explicit CVariant(std::string_view text);  // VT_BSTR in the thread's code page
    explicit CVariant(LONG number);            // VT_I4
    explicit CVariant(IDispatch* object);      // VT_DISPATCH, AddRef'd
    ~CVariant() { VariantClear(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    CVariant(CVariant&& other) noexcept;
    CVariant& operator=(CVariant&&) = delete;

    VARIANT* Get() { return &m_value; }
    // The value as narrow text (empty unless it converts to a string), as a number (0 unless it
    // converts), as an automation date (0 unless it converts).
    std::string Text() const;
    LONG Number() const;
    DATE Date() const;
    // The object it holds (not AddRef'd), or null.
    IDispatch* Object() const;

private:
    VARIANT m_value{};
};

}  // namespace corvelin::cli
